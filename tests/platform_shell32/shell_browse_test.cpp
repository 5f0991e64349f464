// The folder chooser answered by the machine, and the process entry's
// command line and show command.
#include <gtest/gtest.h>

#include <cstdlib>

#include "startup_info.h"
#include "machine_root.h"
#include "windows.h"

namespace {

using testsupport::MachineRootTest;

class ShellBrowseTest : public MachineRootTest {
 protected:
  // Runs the chooser; returns the path of the item list or "<cancelled>".
  std::wstring Browse(std::wstring* displayName = nullptr) {
    wchar_t name[MAX_PATH] = L"unchanged";
    BROWSEINFOW info{};
    info.lpszTitle = L"选择安装目录";
    info.ulFlags = BIF_NEWDIALOGSTYLE;
    info.pszDisplayName = name;
    PIDLIST_ABSOLUTE list = SHBrowseForFolderW(&info);
    if (displayName) *displayName = name;
    if (list == nullptr) return L"<cancelled>";
    wchar_t path[MAX_PATH] = {};
    EXPECT_TRUE(SHGetPathFromIDListW(list, path));
    CoTaskMemFree(list);
    return path;
  }
};

TEST_F(ShellBrowseTest, MachineAnswersWithTheFolderOrCancels) {
  EXPECT_EQ(Browse(), L"<cancelled>");  // no machine.json
  WriteMachineJson(R"({"browseFolder": null})");
  EXPECT_EQ(Browse(), L"<cancelled>");
  WriteMachineJson(R"({"browseFolder": "D:\\游戏\\Apps\\"})");
  std::wstring name;
  EXPECT_EQ(Browse(&name), L"D:\\游戏\\Apps\\");
  EXPECT_EQ(name, L"Apps");
}

TEST_F(ShellBrowseTest, RegisteredChooserIsAskedWithOwnerAndTitle) {
  WriteMachineJson(R"({"browseFolder": "C:\\FromMachine"})");
  static std::wstring seenTitle;
  win32::SetFolderBrowser([](HWND, const std::wstring& title, std::wstring* chosen) {
    seenTitle = title;
    *chosen = L"C:\\Drawn";
    return true;
  });
  EXPECT_EQ(Browse(), L"C:\\Drawn");
  EXPECT_EQ(seenTitle, L"选择安装目录");
  win32::SetFolderBrowser([](HWND, const std::wstring&, std::wstring*) { return false; });
  EXPECT_EQ(Browse(), L"<cancelled>");
  win32::SetFolderBrowser(nullptr);
  EXPECT_EQ(Browse(), L"C:\\FromMachine");
}

TEST_F(ShellBrowseTest, NullArgumentsFail) {
  EXPECT_EQ(SHBrowseForFolderW(nullptr), nullptr);
  wchar_t path[MAX_PATH];
  EXPECT_FALSE(SHGetPathFromIDListW(nullptr, path));
}

TEST(ProcessEntry, CommandLineQuotesByTheWindowsRules) {
  struct Case {
    std::vector<std::wstring> args;
    std::wstring line;
  } cases[] = {
      {{}, L""},
      {{L"/S", L"--x"}, L"/S --x"},
      {{L"a b", L""}, L"\"a b\" \"\""},
      {{L"say \"hi\""}, L"\"say \\\"hi\\\"\""},
      {{L"C:\\dir with space\\"}, L"\"C:\\dir with space\\\\\""},
      {{L"C:\\plain\\"}, L"C:\\plain\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(win32::JoinCommandLine(c.args), c.line);
}

TEST(ProcessEntry, ShowCommandFromTheStarterOrDefault) {
  unsetenv("WIN32_SHOW_COMMAND");
  EXPECT_EQ(win32::StartupShowCommand(SW_SHOWDEFAULT), SW_SHOWDEFAULT);
  setenv("WIN32_SHOW_COMMAND", "0", 1);
  EXPECT_EQ(win32::StartupShowCommand(SW_SHOWDEFAULT), SW_HIDE);
  setenv("WIN32_SHOW_COMMAND", "junk", 1);
  EXPECT_EQ(win32::StartupShowCommand(SW_SHOWDEFAULT), SW_SHOWDEFAULT);
  unsetenv("WIN32_SHOW_COMMAND");
}

}  // namespace
