// Two real install.exe processes on one machine: the second finds the
// first's window by its property, asks it forward (posting
// WM_INSTALL_ACTIVATE only when it is minimised or hidden), makes it the
// foreground window and ends with exit code 0 without a window of its own.
#include <filesystem>

#include "InstallerMessages.h"
#include "installer_fixture.h"
#include "run_program.h"
#include "standin_process.h"
#include "ui_automation.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;

// The main page's layout, laid out in this process (never shown), to find
// where the install button sits in the other process's window.
class LayoutProbe : public DuiLib::WindowImplBase {
 protected:
  LPCWSTR GetWindowClassName() const override { return L"LayoutProbe"; }
  DuiLib::CDuiString GetSkinFolder() override { return L""; }
  DuiLib::CDuiString GetSkinFile() override { return L"MxInstallMainWnd.xml"; }
};

class TwoInstallersTest : public InstallerUiTest {
 protected:
  // Runs a second install.exe to its end; its wait status.
  int RunSecond(std::string* output) {
    return testsupport::RunProgram({SetupDir() + "/install.exe"}, output, 120000, true);
  }
};

TEST_F(TwoInstallersTest, SecondInstallerActivatesTheFirstAndEnds) {
  fs::copy_file(std::string(RAVLO_DIST_DIR) + "/install.exe", SetupDir() + "/install.exe");
  Service().WriteCatalogue(R"({"packages": {}})");  // the install fails at its download

  testsupport::StandinProcess first;
  ASSERT_TRUE(first.Start(SetupDir() + "/install.exe", {}, SetupDir()));
  HWND main = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    main = FindWindowW(L"MxInstallMainWnd", nullptr);
    return main != nullptr && GetPropW(main, SingleInstanceWord) != nullptr;
  }));

  // A window of this process takes the foreground before each second start.
  LayoutProbe probe;
  probe.Create(nullptr, L"probe", WS_POPUP, 0, 0, 0, 740, 460, nullptr);
  POINT install = DuiLib::ControlCentre(probe.GetPaintManager().FindControl(L"ButtonInstall"));
  auto runSecond = [&] {
    ::ShowWindow(probe.GetHWND(), SW_SHOW);
    SetForegroundWindow(probe.GetHWND());
    std::string output;
    EXPECT_EQ(RunSecond(&output), 0) << output;
    EXPECT_EQ(GetForegroundWindow(), main);
    ::ShowWindow(probe.GetHWND(), SW_HIDE);
  };

  // Visible: brought forward, nothing else.
  ASSERT_TRUE(IsWindowVisible(main));
  runSecond();
  EXPECT_TRUE(IsWindowVisible(main));
  EXPECT_FALSE(IsIconic(main));

  // Minimised: the activation request restores it.
  PostMessageW(main, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  ASSERT_TRUE(WaitUntil([&] { return IsIconic(main) != FALSE; }));
  runSecond();
  EXPECT_TRUE(WaitUntil([&] { return !IsIconic(main); })) << "WM_INSTALL_ACTIVATE shows it again";

  // Hidden behind the failure notice of its install: shown again.
  DuiLib::PostClickAt(main, install);
  ASSERT_TRUE(WaitUntil([&] { return FindWindowW(L"MxInstallMessageWnd", nullptr) != nullptr; }));
  ASSERT_FALSE(IsWindowVisible(main));
  runSecond();
  EXPECT_TRUE(WaitUntil([&] { return IsWindowVisible(main) != FALSE; })) << "WM_INSTALL_ACTIVATE shows it";

  PostMessageW(main, WM_INSTALL_QUIT, 0, 0);
  EXPECT_EQ(first.WaitExit(), 0);
}

}  // namespace
}  // namespace uitest
