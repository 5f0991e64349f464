// The drawn folder chooser, headless: the dialogue window opened directly
// and walked with mouse messages posted at its controls, as a user's
// clicks would come; and SHBrowseForFolderW showing it only when windows
// are drawn on a display.
#include "UIlib.h"
#include "machine_root.h"
#include "ui_automation.h"
#include "ui_backend.h"
#include "ui_folder_dialog.h"
#include "win32_shell_browse.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace DuiLib;

namespace {

const UINT_PTR kStepTimer = 9903;
const UINT_PTR kGuardTimer = 9902;

// Runs a list of steps in the dialogue's own modal loop: the first after
// "windowinit", each next one after the messages the one before posted
// (clicks) have been handled. A guard timer ends a dialogue that hangs.
class DialogDriver : public CFolderDialogWnd {
 public:
  using Step = std::function<void(DialogDriver&)>;
  explicit DialogDriver(const std::wstring& title = L"") : CFolderDialogWnd(title) {}

  std::vector<Step> steps;
  std::vector<std::wstring> notes;  // "type index" of the list's notifications
  size_t steps_run = 0;

  CControlUI* Find(const wchar_t* name) { return m_PaintManager.FindControl(name); }
  std::wstring Path() { return Find(L"LabelPath")->GetText().str(); }

  std::vector<std::wstring> Rows() const {
    std::vector<std::wstring> rows;
    for (int i = 0; i < GetFolderList()->GetRowCount(); ++i) rows.push_back(GetFolderList()->GetRow(i)->GetText().str());
    return rows;
  }

  CControlUI* Row(const wchar_t* text) const {
    int index = GetFolderList()->FindRow(text);
    return index >= 0 ? GetFolderList()->GetRow(index) : nullptr;
  }

  void Notify(TNotifyUI& msg) override {
    CFolderDialogWnd::Notify(msg);
    if (msg.sType == L"itemselect" || msg.sType == L"itemactivate") {
      notes.push_back(msg.sType.str() + L" " + std::to_wstring(msg.wParam));
    }
    if (msg.sType == L"windowinit") {
      ::SetTimer(GetHWND(), kGuardTimer, 10000, nullptr);
      NextStep();
    }
  }

  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    if (uMsg == WM_TIMER && wParam == kStepTimer) {
      ::KillTimer(GetHWND(), kStepTimer);
      NextStep();
      return 0;
    }
    if (uMsg == WM_TIMER && wParam == kGuardTimer) {
      ADD_FAILURE() << "the dialogue was still open after its steps";
      Close(99);
      return 0;
    }
    return CFolderDialogWnd::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  }

 private:
  void NextStep() {
    if (steps_run >= steps.size()) return;
    steps[steps_run++](*this);
    // The next step once the queue has handed out what this one posted and
    // the input it made (a timer comes after both).
    ::SetTimer(GetHWND(), kStepTimer, 10, nullptr);
  }
};

// A double click as Windows delivers it to a window of a class with
// CS_DBLCLKS: down, up, double click, up.
void PostDoubleClick(CControlUI* control) {
  ASSERT_NE(control, nullptr);
  HWND hwnd = control->GetManager()->GetPaintWindow();
  POINT at = ControlCentre(control);
  LPARAM lp = MAKELPARAM(at.x, at.y);
  ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, lp);
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, lp);
  ::PostMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, lp);
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, lp);
}

void Click(CControlUI* control) { ASSERT_TRUE(PostControlClick(control)); }

class FolderDialogTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    std::string c = DriveC();
    for (const char* dir : {"Apps/Tools", "Apps/Data", "Users/Public"}) std::filesystem::create_directories(c + "/" + dir);
    testsupport::WriteHostFile(c + "/readme.txt", "not a folder");
  }
  // The framework's diagnostics (OutputDebugStringW).
  std::string Log() const { return testsupport::ReadHostFile(Root() + "/debug.log"); }
};

TEST_F(FolderDialogTest, WalksFromTheDrivesIntoFoldersAndChoosesTheSelectedOne) {
  std::filesystem::create_directories(Root() + "/drive_d");
  DialogDriver owner;
  ASSERT_NE(owner.CreateDialogWindow(nullptr), nullptr);
  DialogDriver d(L"选择安装目录");
  d.steps = {
      [&](DialogDriver& w) {
        // The computer: the drives, nothing to choose, nowhere to go up.
        EXPECT_FALSE(::IsWindowEnabled(owner.GetHWND()));
        EXPECT_EQ(w.Rows(), (std::vector<std::wstring>{L"本地磁盘 (C:)", L"本地磁盘 (D:)", L"本地磁盘 (Z:)"}));
        EXPECT_EQ(w.Path(), L"计算机");
        EXPECT_EQ(w.Find(L"TextTitle")->GetText().str(), L"选择安装目录");
        EXPECT_FALSE(w.Find(L"ButtonOk")->IsEnabled());
        EXPECT_FALSE(w.Find(L"ButtonUp")->IsEnabled());
        PostDoubleClick(w.Row(L"本地磁盘 (C:)"));
      },
      [](DialogDriver& w) {
        EXPECT_EQ(w.GetCurrentFolder(), L"C:\\");
        EXPECT_EQ(w.Path(), L"C:\\");
        EXPECT_EQ(w.Rows(), (std::vector<std::wstring>{L"Apps", L"Users"}));  // no file
        EXPECT_TRUE(w.Find(L"ButtonOk")->IsEnabled());
        EXPECT_TRUE(w.Find(L"ButtonUp")->IsEnabled());
        PostDoubleClick(w.Row(L"Apps"));
      },
      [](DialogDriver& w) {
        EXPECT_EQ(w.Path(), L"C:\\Apps");
        EXPECT_EQ(w.Rows(), (std::vector<std::wstring>{L"Data", L"Tools"}));
        EXPECT_EQ(w.GetFolderList()->GetCurSel(), -1);
        Click(w.Row(L"Tools"));
      },
      [](DialogDriver& w) {
        EXPECT_EQ(w.GetSelectedFolder(), L"C:\\Apps\\Tools");
        EXPECT_TRUE(w.GetFolderList()->GetRow(1)->IsSelected());
        // The path shows the folder listed, not the selection.
        EXPECT_EQ(w.Path(), L"C:\\Apps");
        Click(w.Find(L"ButtonOk"));
      },
  };
  std::wstring chosen = L"untouched";
  EXPECT_TRUE(d.Run(owner.GetHWND(), &chosen));
  EXPECT_EQ(chosen, L"C:\\Apps\\Tools");
  EXPECT_EQ(d.GetChosenFolder(), chosen);
  EXPECT_EQ(d.steps_run, d.steps.size());
  EXPECT_TRUE(::IsWindowEnabled(owner.GetHWND()));
  EXPECT_EQ(d.GetHWND(), nullptr);
  // Select and enter the drive, select and enter Apps, select Tools.
  EXPECT_EQ(d.notes, (std::vector<std::wstring>{L"itemselect 0", L"itemactivate 0", L"itemselect 0",
                                                L"itemactivate 0", L"itemselect 1"}));
  EXPECT_EQ(Log(), "");
}

TEST_F(FolderDialogTest, OkChoosesTheSelectionElseTheFolderListed) {
  struct Case {
    const char* name;
    std::vector<DialogDriver::Step> walk;  // ends with OK clicked or Return pressed
    const wchar_t* chosen;
  };
  auto enter = [](const wchar_t* row) { return [row](DialogDriver& w) { PostDoubleClick(w.Row(row)); }; };
  auto select = [](const wchar_t* row) { return [row](DialogDriver& w) { Click(w.Row(row)); }; };
  auto ok = [](DialogDriver& w) { Click(w.Find(L"ButtonOk")); };
  auto up = [](DialogDriver& w) { Click(w.Find(L"ButtonUp")); };
  auto press_return = [](DialogDriver& w) { w.PostMessage(WM_KEYDOWN, 0x0D, 0); };
  const Case cases[] = {
      {"a drive selected at the computer", {select(L"本地磁盘 (C:)"), ok}, L"C:\\"},
      {"the folder listed", {enter(L"本地磁盘 (C:)"), enter(L"Apps"), ok}, L"C:\\Apps"},
      {"up from a folder, then a selection", {enter(L"本地磁盘 (C:)"), enter(L"Apps"), up, select(L"Users"), ok},
       L"C:\\Users"},
      {"Return chooses like OK", {enter(L"本地磁盘 (C:)"), select(L"Apps"), press_return}, L"C:\\Apps"},
      {"up to the computer, then the host drive", {enter(L"本地磁盘 (C:)"), up, select(L"本地磁盘 (Z:)"), ok},
       L"Z:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogDriver d;
    d.steps = c.walk;
    std::wstring chosen;
    EXPECT_TRUE(d.Run(nullptr, &chosen));
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(d.steps_run, d.steps.size());
  }
}

TEST_F(FolderDialogTest, CancelCloseAndEscapeChooseNothing) {
  struct Case {
    const char* name;
    DialogDriver::Step end;
  };
  const Case cases[] = {
      {"Cancel", [](DialogDriver& w) { Click(w.Find(L"ButtonCancel")); }},
      {"the close button", [](DialogDriver& w) { Click(w.Find(L"ButtonClose")); }},
      {"Escape", [](DialogDriver& w) { w.PostMessage(WM_KEYDOWN, 0x1B, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DialogDriver d;
    d.steps = {[](DialogDriver& w) { PostDoubleClick(w.Row(L"本地磁盘 (C:)")); },
               [](DialogDriver& w) { Click(w.Row(L"Apps")); }, c.end};
    std::wstring chosen = L"untouched";
    EXPECT_FALSE(d.Run(nullptr, &chosen));
    EXPECT_EQ(chosen, L"untouched");
    EXPECT_EQ(d.steps_run, d.steps.size());
  }
}

TEST_F(FolderDialogTest, NothingToChooseAtTheComputerAndAnEmptyTitleGetsAPrompt) {
  DialogDriver d;
  d.steps = {
      [](DialogDriver& w) {
        EXPECT_EQ(w.Find(L"TextTitle")->GetText().str(), L"请选择一个文件夹：");
        // OK is disabled and Return does nothing: the dialogue stays.
        Click(w.Find(L"ButtonOk"));
        w.PostMessage(WM_KEYDOWN, 0x0D, 0);
        Click(w.Find(L"ButtonUp"));
      },
      [](DialogDriver& w) {
        EXPECT_TRUE(::IsWindow(w.GetHWND()));
        EXPECT_EQ(w.GetCurrentFolder(), L"");
        Click(w.Find(L"ButtonCancel"));
      },
  };
  std::wstring chosen;
  EXPECT_FALSE(d.Run(nullptr, &chosen));
  EXPECT_EQ(d.steps_run, 2u);
}

TEST_F(FolderDialogTest, AFolderGoneBeforeItIsEnteredListsNothingAndUpStillWorks) {
  DialogDriver d;
  d.steps = {
      [](DialogDriver& w) { w.Navigate(L"C:\\Apps"); },
      [&](DialogDriver& w) {
        std::filesystem::remove_all(DriveC() + "/Apps/Data");
        PostDoubleClick(w.Row(L"Data"));
      },
      [](DialogDriver& w) {
        EXPECT_EQ(w.Path(), L"C:\\Apps\\Data");
        EXPECT_TRUE(w.Rows().empty());
        Click(w.Find(L"ButtonUp"));
      },
      [](DialogDriver& w) {
        EXPECT_EQ(w.Rows(), std::vector<std::wstring>{L"Tools"});
        Click(w.Find(L"ButtonCancel"));
      },
  };
  EXPECT_FALSE(d.Run(nullptr, nullptr));
  EXPECT_EQ(d.steps_run, d.steps.size());
}

TEST_F(FolderDialogTest, ALongListScrollsByTheWheelAndKeepsTheSelectionInView) {
  for (int i = 0; i < 40; ++i) {
    char name[16];
    snprintf(name, sizeof name, "Many/F%02d", i);
    std::filesystem::create_directories(DriveC() + "/" + name);
  }
  auto wheel = [](DialogDriver& w, short delta) {
    POINT at = ControlCentre(w.GetFolderList());
    ::ClientToScreen(w.GetHWND(), &at);
    w.PostMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), MAKELPARAM(at.x, at.y));
  };
  DialogDriver d;
  int view_rows = 0;
  d.steps = {
      [](DialogDriver& w) { w.Navigate(L"C:\\Many"); },
      [&](DialogDriver& w) {
        CTextListUI* list = w.GetFolderList();
        ASSERT_EQ(list->GetRowCount(), 40);
        const RECT& rc = list->GetPos();
        view_rows = (rc.bottom - rc.top) / list->GetRowHeight();
        ASSERT_GT(view_rows, 3);
        ASSERT_LT(view_rows, 40);
        EXPECT_GT(list->GetVerticalScrollBar()->GetScrollRange(), 0);
        wheel(w, -WHEEL_DELTA);
        wheel(w, -WHEEL_DELTA);
        wheel(w, WHEEL_DELTA);
      },
      [&](DialogDriver& w) {
        CTextListUI* list = w.GetFolderList();
        // Three rows a notch: down two, up one.
        EXPECT_EQ(list->GetVerticalScrollBar()->GetScrollPos(), 3 * list->GetRowHeight());
        // The row under the list's top edge is now F03: a click there selects it.
        const RECT& rc = list->GetPos();
        PostClickAt(w.GetHWND(), POINT{(rc.left + rc.right) / 2, rc.top + 1 + list->GetRowHeight() / 2});
      },
      [&](DialogDriver& w) {
        CTextListUI* list = w.GetFolderList();
        EXPECT_EQ(w.GetSelectedFolder(), L"C:\\Many\\F03");
        // Selecting the last row scrolls it into view, wholly.
        list->SelectRow(39);
        const RECT& area = list->GetPos();
        const RECT& row = list->GetRow(39)->GetPos();
        EXPECT_LE(row.bottom, area.bottom);
        EXPECT_GE(row.top, area.top);
        EXPECT_EQ(list->GetVerticalScrollBar()->GetScrollPos(), list->GetVerticalScrollBar()->GetScrollRange());
        // And the first one back.
        list->SelectRow(0);
        EXPECT_EQ(list->GetVerticalScrollBar()->GetScrollPos(), 0);
        // The wheel stops at the top.
        wheel(w, WHEEL_DELTA);
      },
      [](DialogDriver& w) {
        EXPECT_EQ(w.GetFolderList()->GetVerticalScrollBar()->GetScrollPos(), 0);
        Click(w.Find(L"ButtonOk"));
      },
  };
  std::wstring chosen;
  EXPECT_TRUE(d.Run(nullptr, &chosen));
  EXPECT_EQ(chosen, L"C:\\Many\\F00");
  EXPECT_EQ(d.steps_run, d.steps.size());
}

// SHBrowseForFolderW's answer once the framework is set up (SetInstance):
// the machine's headless, the dialogue's with a display.
class FolderBrowserRegistrationTest : public FolderDialogTest {
 protected:
  void SetUp() override {
    FolderDialogTest::SetUp();
    WriteMachineJson(R"({"browseFolder": "C:\\Apps"})");
  }
  void TearDown() override {
    win32::SetFolderBrowser(nullptr);
    SetRenderBackend(nullptr);
    FolderDialogTest::TearDown();
  }

  // The folder SHBrowseForFolderW returns, "" when cancelled.
  static std::wstring Browse() {
    wchar_t name[MAX_PATH] = {};
    BROWSEINFOW info = {};
    info.pszDisplayName = name;
    info.lpszTitle = L"";
    info.ulFlags = BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE list = ::SHBrowseForFolderW(&info);
    if (list == nullptr) return std::wstring();
    wchar_t path[MAX_PATH] = {};
    EXPECT_TRUE(::SHGetPathFromIDListW(list, path));
    ::CoTaskMemFree(list);
    return path;
  }
};

TEST_F(FolderBrowserRegistrationTest, HeadlessTheMachineAnswers) {
  // The tests' headless switch holds, also with a display named.
  ::setenv("DISPLAY", ":0", 1);
  ASSERT_STREQ(::getenv("WIN32_UI_HEADLESS"), "1");
  CPaintManagerUI::SetInstance(nullptr);
  EXPECT_FALSE(IsDisplayBackend());
  EXPECT_EQ(Browse(), L"C:\\Apps");
  EXPECT_EQ(::FindWindowW(L"FolderDialogWnd", nullptr), nullptr);
}

// Found by a thread timer while SHBrowseForFolderW runs its modal loop.
struct SeenDialog {
  HWND hwnd = nullptr;
  std::wstring title;
  bool owner_disabled = false;
};
SeenDialog g_seen;
HWND g_owner = nullptr;

void CALLBACK CancelTheDialog(HWND, UINT, UINT_PTR id, DWORD) {
  HWND dialog = ::FindWindowW(L"FolderDialogWnd", nullptr);
  if (dialog == nullptr || !::IsWindowVisible(dialog)) return;
  ::KillTimer(nullptr, id);
  g_seen.hwnd = dialog;
  wchar_t title[64] = {};
  ::GetWindowTextW(dialog, title, 64);
  g_seen.title = title;
  g_seen.owner_disabled = !::IsWindowEnabled(g_owner);
  ::PostMessageW(dialog, WM_KEYDOWN, 0x1B, 0);
}

// A backend that says its windows are on a display, and draws nothing.
class PretendDisplayBackend : public CHeadlessBackend {
 public:
  bool IsDisplay() const override { return true; }
};

TEST_F(FolderBrowserRegistrationTest, WithADisplayTheDialogueAnswers) {
  SetRenderBackend(std::make_shared<PretendDisplayBackend>());
  CPaintManagerUI::SetInstance(nullptr);

  DialogDriver owner;
  g_owner = owner.CreateDialogWindow(nullptr);
  ASSERT_NE(g_owner, nullptr);
  wchar_t name[MAX_PATH] = {};
  BROWSEINFOW info = {};
  info.hwndOwner = g_owner;
  info.pszDisplayName = name;
  info.lpszTitle = L"";
  info.ulFlags = BIF_NEWDIALOGSTYLE;
  ASSERT_NE(::SetTimer(nullptr, 0, 20, &CancelTheDialog), 0u);
  // Cancelled in the dialogue, although the machine would answer C:\Apps.
  EXPECT_EQ(::SHBrowseForFolderW(&info), nullptr);
  EXPECT_NE(g_seen.hwnd, nullptr);
  EXPECT_EQ(g_seen.title, L"浏览文件夹");
  EXPECT_TRUE(g_seen.owner_disabled);
  EXPECT_FALSE(::IsWindow(g_seen.hwnd));
  EXPECT_TRUE(::IsWindowEnabled(g_owner));
  EXPECT_EQ(name[0], L'\0');
}

}  // namespace
