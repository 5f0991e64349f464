// The folder chooser drawn on a display of its own (Xvfb) and walked with
// the pointer by xdotool, as a person would: the drives, a double click
// into a folder, the hot and the selected row, the choice; and
// SHBrowseForFolderW showing it over its owner. Screenshots go to
// build/screenshots/ui_draw/.
#include "draw_fixture.h"
#include "ui_automation.h"
#include "ui_folder_dialog.h"
#include "win32_shell_browse.h"

#include <shlobj.h>

#include <filesystem>
#include <thread>

using namespace DuiLib;
using drawtest::Shot;

namespace {

// The dialogue's colours (its own layout).
const uint32_t kListColour = 0xFFFFFFFF;
const uint32_t kHotColour = 0xFFE5F3FF;
const uint32_t kSelectedColour = 0xFFCCE4F7;
const uint32_t kTextColour = 0xFF1E2230;

class FolderDialogDrawTest : public drawtest::DrawingTest {
 protected:
  void SetUp() override {
    DrawingTest::SetUp();
    std::string c = DriveC();
    for (const char* dir : {"Apps/Tools", "Apps/Data", "Users", "文档"}) std::filesystem::create_directories(c + "/" + dir);
  }
  void TearDown() override {
    win32::SetFolderBrowser(nullptr);
    DrawingTest::TearDown();
  }

  // The rectangle of a row as the list lays it out now.
  static RECT RowRect(CFolderDialogWnd& d, const wchar_t* text) {
    int index = d.GetFolderList()->FindRow(text);
    return index >= 0 ? d.GetFolderList()->GetRow(index)->GetPos() : RECT{0, 0, 0, 0};
  }
  std::vector<std::string> On(CFolderDialogWnd& d, const RECT& rc, std::vector<std::string> then) {
    std::vector<std::string> args = MoveTo(d.GetHWND(), (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    args.insert(args.end(), then.begin(), then.end());
    return args;
  }
};

// Text pixels: the row's text colour, give or take the anti-aliasing.
int TextPixels(const Shot& shot, const RECT& rc) { return shot.Count(rc, kTextColour, 40); }

TEST_F(FolderDialogDrawTest, WalkedWithThePointerAndChosen) {
  CFolderDialogWnd d(L"选择安装目录");
  HWND hwnd = d.CreateDialogWindow(nullptr);
  ASSERT_NE(hwnd, nullptr);
  ::SetWindowPos(hwnd, nullptr, 80, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  d.ShowWindow(true);
  Settle();

  // The drives, drawn: Chinese and Latin text in the rows and the path.
  RECT drive_c = RowRect(d, L"本地磁盘 (C:)");
  ASSERT_GT(drive_c.bottom, drive_c.top);
  Shot drives = Capture(hwnd);
  drives.Save("folder_dialog_drives");
  EXPECT_EQ(drives.width, 460);
  EXPECT_EQ(drives.height, 420);
  EXPECT_GT(TextPixels(drives, drive_c), 40);
  EXPECT_GT(TextPixels(drives, d.GetPaintManager().FindControl(L"LabelPath")->GetPos()), 20);
  EXPECT_EQ(drives.At(drive_c.right - 3, drive_c.top + 2), kListColour);

  // A double click on a drive goes into it.
  ASSERT_TRUE(Xdotool(On(d, drive_c, {"click", "--repeat", "2", "--delay", "60", "1"})));
  ASSERT_TRUE(PumpUntil([&] { return d.GetCurrentFolder() == L"C:\\"; }));
  RECT apps = RowRect(d, L"Apps");
  RECT docs = RowRect(d, L"文档");
  ASSERT_GT(docs.bottom, docs.top);
  // The pointer is over the first row now: moved, it gives the row its hot
  // look.
  ASSERT_TRUE(Xdotool({"mousemove_relative", "--", "2", "0"}));
  ASSERT_TRUE(PumpUntil([&] { return Capture(hwnd).At(apps.right - 3, apps.top + 2) == kHotColour; }))
      << std::hex << Capture(hwnd).At(apps.right - 3, apps.top + 2);
  Shot drive = Capture(hwnd);
  drive.Save("folder_dialog_drive_c");
  EXPECT_GT(TextPixels(drive, docs), 20);  // a Chinese folder name, drawn

  ASSERT_TRUE(Xdotool(On(d, apps, {"click", "--repeat", "2", "--delay", "60", "1"})));
  ASSERT_TRUE(PumpUntil([&] { return d.GetCurrentFolder() == L"C:\\Apps"; }));
  RECT tools = RowRect(d, L"Tools");
  ASSERT_TRUE(Xdotool(On(d, tools, {"click", "1"})));
  ASSERT_TRUE(PumpUntil([&] { return d.GetSelectedFolder() == L"C:\\Apps\\Tools"; }));
  // Selected, and the pointer moved off: the selected look.
  ASSERT_TRUE(Xdotool({"mousemove", "1200", "1000"}));
  ASSERT_TRUE(PumpUntil([&] { return Capture(hwnd).At(tools.right - 3, tools.top + 2) == kSelectedColour; }))
      << std::hex << Capture(hwnd).At(tools.right - 3, tools.top + 2);
  Capture(hwnd).Save("folder_dialog_selected");

  ASSERT_TRUE(Xdotool(MoveTo(hwnd, d.GetPaintManager().FindControl(L"ButtonOk"))));
  ASSERT_TRUE(Xdotool({"click", "1"}));
  ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(hwnd); }));
  EXPECT_EQ(d.GetChosenFolder(), L"C:\\Apps\\Tools");
}

TEST_F(FolderDialogDrawTest, ALongListScrollsByTheWheel) {
  for (int i = 0; i < 40; ++i) std::filesystem::create_directories(DriveC() + "/Many/F" + std::to_string(10 + i));
  CFolderDialogWnd d(L"");
  HWND hwnd = d.CreateDialogWindow(nullptr);
  ASSERT_NE(hwnd, nullptr);
  d.ShowWindow(true);
  d.Navigate(L"C:\\Many");
  Settle();
  CTextListUI* list = d.GetFolderList();
  RECT first = RowRect(d, L"F10");
  ASSERT_GT(TextPixels(Capture(hwnd), first), 20);
  // Two notches down: three rows a notch.
  ASSERT_TRUE(Xdotool(On(d, list->GetPos(), {"click", "5", "click", "5"})));
  ASSERT_TRUE(PumpUntil([&] { return list->GetVerticalScrollBar()->GetScrollPos() == 6 * list->GetRowHeight(); }))
      << list->GetVerticalScrollBar()->GetScrollPos();
  Shot scrolled = Capture(hwnd);
  scrolled.Save("folder_dialog_scrolled");
  // F16 now sits where F10 was; F10 is clipped away above the list.
  EXPECT_EQ(RowRect(d, L"F16").top, first.top);
  EXPECT_LT(RowRect(d, L"F10").bottom, list->GetPos().top);
  EXPECT_GT(TextPixels(scrolled, first), 20);
}

// While SHBrowseForFolderW runs its modal loop, a thread timer finds the
// dialogue's window and starts xdotool on it, which clicks on its own.
struct Clicker {
  CX11Backend* backend = nullptr;
  std::vector<std::string> clicks;  // xdotool's arguments; "XID" stands for the dialogue's window
  std::thread thread;
  HWND owner = nullptr;
  HWND dialog = nullptr;       // as found
  bool owner_disabled = false;  // while the dialogue was open
};
Clicker g_clicker;

void CALLBACK StartClicking(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dialog = ::FindWindowW(L"FolderDialogWnd", nullptr);
  if (dialog == nullptr || !::IsWindowVisible(dialog)) return;
  ::KillTimer(nullptr, id);
  g_clicker.dialog = dialog;
  g_clicker.owner_disabled = !::IsWindowEnabled(g_clicker.owner);
  std::string xid = std::to_string(g_clicker.backend->XWindowOf(dialog));
  std::string line = "xdotool";
  for (std::string part : g_clicker.clicks) line += " '" + (part == "XID" ? xid : part) + "'";
  g_clicker.thread = std::thread([line, dialog] {
    if (std::system((line + " >/dev/null 2>&1").c_str()) != 0) {
      // Nothing must hang: the dialogue is cancelled.
      ::PostMessageW(dialog, WM_KEYDOWN, 0x1B, 0);
    }
  });
}

TEST_F(FolderDialogDrawTest, SHBrowseForFolderWShowsItOverItsOwnerAndReturnsTheChoice) {
  WriteMachineJson(R"({"browseFolder": "C:\\Apps"})");
  CPaintManagerUI::SetInstance(nullptr);  // registers the dialogue: there is a display

  drawtest::DrawWindow owner(L"MxInstallMainWnd.xml");
  ASSERT_NE(owner.Open(40, 40), nullptr);
  Settle();

  // Where the rows and OK lie, from a dialogue of the same layout.
  RECT row0, row1;
  POINT ok;
  {
    CFolderDialogWnd probe(L"");
    ASSERT_NE(probe.CreateDialogWindow(nullptr), nullptr);
    probe.Navigate(L"C:\\");
    row0 = probe.GetFolderList()->GetRow(0)->GetPos();
    row1 = probe.GetFolderList()->GetRow(1)->GetPos();
    ok = ControlCentre(probe.GetPaintManager().FindControl(L"ButtonOk"));
  }
  Settle();
  auto move = [](int x, int y) {
    return std::vector<std::string>{"mousemove", "--window", "XID", std::to_string(x), std::to_string(y)};
  };
  auto centre = [](const RECT& rc) { return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2}; };
  // Into C: (the first of the drives, as Apps is the first of its
  // folders), select Users, OK.
  g_clicker.backend = &Backend();
  g_clicker.owner = owner.GetHWND();
  for (const auto& part : {move(centre(row0).x, centre(row0).y),
                           std::vector<std::string>{"click", "--repeat", "2", "--delay", "60", "1"},
                           move(centre(row1).x, centre(row1).y), std::vector<std::string>{"click", "1"},
                           move(ok.x, ok.y), std::vector<std::string>{"click", "1"}}) {
    g_clicker.clicks.insert(g_clicker.clicks.end(), part.begin(), part.end());
  }
  ASSERT_NE(::SetTimer(nullptr, 0, 20, &StartClicking), 0u);

  wchar_t name[MAX_PATH] = {};
  BROWSEINFOW info = {};
  info.hwndOwner = owner.GetHWND();
  info.pszDisplayName = name;
  info.lpszTitle = L"";
  info.ulFlags = BIF_NEWDIALOGSTYLE;
  PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&info);
  if (g_clicker.thread.joinable()) g_clicker.thread.join();
  EXPECT_NE(g_clicker.dialog, nullptr);
  EXPECT_TRUE(g_clicker.owner_disabled);
  EXPECT_TRUE(::IsWindowEnabled(owner.GetHWND()));
  ASSERT_NE(chosen, nullptr);
  wchar_t path[MAX_PATH] = {};
  EXPECT_TRUE(::SHGetPathFromIDListW(chosen, path));
  ::CoTaskMemFree(chosen);
  EXPECT_STREQ(path, L"C:\\Users");
  EXPECT_STREQ(name, L"Users");
}

}  // namespace
