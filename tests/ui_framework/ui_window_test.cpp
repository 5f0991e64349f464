// Windows of the framework on the real message queue, with layouts from the
// installer's skin archive: creation and "windowinit", modal loops, clicks
// posted as mouse messages, check-box notifications and hit testing.
#include "UIlib.h"
#include "host_text.h"
#include "machine_root.h"
#include "path_map.h"
#include "skin_zip.h"
#include "ui_automation.h"
#include "window_host.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace DuiLib;

namespace {

// A window over one layout that records what reaches it; each test gives
// the behaviour it needs.
class TestWindow : public WindowImplBase {
 public:
  explicit TestWindow(const wchar_t* skinFile) : skin_file_(skinFile) {}

  std::vector<std::wstring> notes;  // "type name" of each notification
  int init_calls = 0;
  std::function<void(TestWindow&)> on_init;
  std::function<void(TestWindow&, TNotifyUI&)> on_notify;
  std::function<LRESULT(TestWindow&, UINT, WPARAM, LPARAM, BOOL&)> on_custom;

  CControlUI* Find(const wchar_t* name) { return m_PaintManager.FindControl(name); }

  HWND CreateModalBox(HWND parent = nullptr) {
    return Create(parent, L"UiTest", 0x96C80000u, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT);
  }

  void InitWindow() override {
    ++init_calls;
    if (on_init) on_init(*this);
  }

  void Notify(TNotifyUI& msg) override {
    std::wstring sender = msg.pSender != nullptr ? msg.pSender->GetName().str() : L"";
    notes.push_back(msg.sType.str() + L" " + sender);
    if (on_notify) on_notify(*this, msg);
  }

  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    if (on_custom) return on_custom(*this, uMsg, wParam, lParam, bHandled);
    return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  }

 protected:
  LPCWSTR GetWindowClassName() const override { return L"UiFrameworkTestWnd"; }
  CDuiString GetSkinFolder() override { return L""; }
  CDuiString GetSkinFile() override { return skin_file_; }

 private:
  std::wstring skin_file_;
};

// A test never hangs: a thread timer closes every open test window after a
// few seconds (the test then fails on what it expected).
class FrameworkWindowTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    DriveC();
    std::filesystem::path zip(RAVLO_INSTALL_SKIN_ZIP);
    CPaintManagerUI::SetResourcePath(win32::WindowsPathOfHost(zip.parent_path().string()).c_str());
    CPaintManagerUI::SetResourceZip(L"skin.zip");
  }

  // Ends a modal loop that did not end by itself.
  static void Guard(TestWindow& w) { ::SetTimer(w.GetHWND(), kGuardTimer, 5000, nullptr); }
  static bool IsGuard(UINT uMsg, WPARAM wParam) { return uMsg == WM_TIMER && wParam == kGuardTimer; }
  static constexpr UINT_PTR kGuardTimer = 9901;

  // The framework's diagnostics (OutputDebugStringW).
  std::string Log() const { return testsupport::ReadHostFile(Root() + "/debug.log"); }
};

LRESULT CloseOnGuard(TestWindow& w, UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  if (uMsg == WM_TIMER && wParam == 9901) {
    ADD_FAILURE() << "the modal loop did not end in time";
    w.Close(99);
  }
  return 0;
}

TEST_F(FrameworkWindowTest, CreateLaysOutThenSendsWindowInitOnceAndModalEndsByClose) {
  TestWindow box(L"MxMessageWnd.xml");
  LONG yes_width_at_init = -1;
  box.on_custom = CloseOnGuard;
  box.on_notify = [&](TestWindow& w, TNotifyUI& msg) {
    if (msg.sType == L"windowinit") {
      yes_width_at_init = w.Find(L"ButtonYes")->GetWidth();
      w.Close(7);
    }
  };
  box.on_init = [](TestWindow& w) { EXPECT_NE(w.Find(L"TextContent"), nullptr); };
  HWND hwnd = box.CreateModalBox();
  ASSERT_NE(hwnd, nullptr);
  // InitWindow ran inside Create; "windowinit" waits for the loop.
  EXPECT_EQ(box.init_calls, 1);
  EXPECT_TRUE(box.notes.empty());
  RECT rc;
  ASSERT_TRUE(::GetClientRect(hwnd, &rc));
  EXPECT_EQ(rc.right, 500);
  EXPECT_EQ(rc.bottom, 250);
  Guard(box);

  EXPECT_EQ(box.ShowModal(), 7u);
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_EQ(box.GetHWND(), nullptr);
  EXPECT_EQ(box.notes, std::vector<std::wstring>{L"windowinit "});
  EXPECT_EQ(yes_width_at_init, 120);
}

TEST_F(FrameworkWindowTest, QuitEndsTheModalLoopAndReachesTheOuterLoop) {
  TestWindow owner(L"MxInstallMainWnd.xml");
  ASSERT_NE(owner.CreateModalBox(), nullptr);
  TestWindow box(L"MxMessageWnd.xml");
  box.on_custom = CloseOnGuard;
  bool owner_disabled_meanwhile = false;
  box.on_notify = [&](TestWindow&, TNotifyUI& msg) {
    if (msg.sType == L"windowinit") {
      owner_disabled_meanwhile = !::IsWindowEnabled(owner.GetHWND());
      ::PostQuitMessage(3);
    }
  };
  ASSERT_NE(box.CreateModalBox(owner.GetHWND()), nullptr);
  Guard(box);

  EXPECT_EQ(box.ShowModal(), 0u);
  EXPECT_TRUE(owner_disabled_meanwhile);
  EXPECT_TRUE(::IsWindowEnabled(owner.GetHWND()));
  // The box is still there; the quit waits for the loop outside.
  EXPECT_TRUE(::IsWindow(box.GetHWND()));
  MSG msg = {};
  ASSERT_TRUE(::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
}

// The programs' boxes are owned windows without WS_POPUP (GetParent gives
// none): ShowModal and CenterWindow take the owner with GW_OWNER; the owner
// takes no clicks while the box runs and gets the activation back when the
// box goes, whichever way it is closed.
TEST_F(FrameworkWindowTest, ModalBoxDisablesItsOwnerCentresOverItAndHandsBackActivation) {
  enum Way { kCloseButton, kSystemClose, kRefusedThenClosed, kDestroyed };
  struct Case {
    const char* what;
    Way way;
    UINT result;
    bool owner_active_after;
  } cases[] = {
      {"Close with a code", kCloseButton, 7, true},
      {"the system menu's Close (the window manager's close request)", kSystemClose, 0, true},
      {"WM_CLOSE refused, then Close", kRefusedThenClosed, 7, true},
      // As on Windows: a window destroyed while its owner is disabled does
      // not hand it the activation.
      {"DestroyWindow from the box's own code", kDestroyed, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestWindow owner(L"MxInstallMainWnd.xml");
    ASSERT_NE(owner.CreateModalBox(), nullptr);
    ::SetWindowPos(owner.GetHWND(), nullptr, 100, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::SetForegroundWindow(owner.GetHWND());
    TestWindow box(L"MxMessageWnd.xml");
    ASSERT_NE(box.Create(owner.GetHWND(), L"box", 0x10CF0000, 0, 0, 0, CW_USEDEFAULT, CW_USEDEFAULT), nullptr);
    EXPECT_EQ(::GetParent(box.GetHWND()), nullptr);
    EXPECT_EQ(::GetWindow(box.GetHWND(), GW_OWNER), owner.GetHWND());
    box.CenterWindow();
    RECT o, b;
    ::GetWindowRect(owner.GetHWND(), &o);
    ::GetWindowRect(box.GetHWND(), &b);
    EXPECT_NEAR((b.left + b.right) / 2, (o.left + o.right) / 2, 1);
    EXPECT_NEAR((b.top + b.bottom) / 2, (o.top + o.bottom) / 2, 1);

    bool owner_disabled_meanwhile = false;
    int closes = 0;
    int ups = 0;
    box.on_notify = [&](TestWindow& w, TNotifyUI& msg) {
      if (msg.sType == L"windowinit") {
        owner_disabled_meanwhile = !::IsWindowEnabled(owner.GetHWND());
        // A click on the owner first, then a click on the box: on its
        // button, or beside it, which starts the case's other way.
        PostControlClick(owner.Find(L"ButtonInstall"));
        if (c.way == kCloseButton) {
          PostControlClick(w.Find(L"ButtonYes"));
        } else {
          PostClickAt(w.GetHWND(), POINT{1, 1});
        }
      } else if (msg.sType == L"click" && msg.pSender->GetName() == L"ButtonYes") {
        w.Close(7);
      }
    };
    box.on_custom = [&](TestWindow& w, UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) -> LRESULT {
      if (uMsg == WM_LBUTTONUP && c.way != kCloseButton && ++ups == 1) {
        if (c.way == kDestroyed) {
          ::DestroyWindow(w.GetHWND());
          bHandled = TRUE;
          return 0;
        }
        ::PostMessageW(w.GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      if (uMsg == WM_CLOSE && c.way == kRefusedThenClosed && ++closes == 1) {
        // Still modal: the owner stays disabled.
        EXPECT_FALSE(::IsWindowEnabled(owner.GetHWND()));
        PostControlClick(w.Find(L"ButtonYes"));
        bHandled = TRUE;
        return 0;
      }
      return CloseOnGuard(w, uMsg, wParam, lParam, bHandled);
    };
    Guard(box);
    EXPECT_EQ(box.ShowModal(), c.result);
    EXPECT_TRUE(owner_disabled_meanwhile);
    EXPECT_FALSE(::IsWindow(box.GetHWND()));
    EXPECT_TRUE(::IsWindowEnabled(owner.GetHWND()));
    EXPECT_EQ(std::count(owner.notes.begin(), owner.notes.end(), L"click ButtonInstall"), 0);
    EXPECT_EQ(::GetForegroundWindow() == owner.GetHWND(), c.owner_active_after);
    EXPECT_EQ(::GetActiveWindow() == owner.GetHWND(), c.owner_active_after);
  }
}

TEST_F(FrameworkWindowTest, MessageLoopRunsUntilQuit) {
  TestWindow w(L"MxMessageWnd.xml");
  int custom_seen = 0;
  w.on_custom = [&](TestWindow&, UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) -> LRESULT {
    bHandled = FALSE;
    if (uMsg == WM_USER + 3) {
      ++custom_seen;
      ::PostQuitMessage(0);
    }
    return 0;
  };
  ASSERT_NE(w.CreateModalBox(), nullptr);
  ::PostMessageW(w.GetHWND(), WM_USER + 3, 0, 0);
  CPaintManagerUI::MessageLoop();
  EXPECT_EQ(custom_seen, 1);
  // "windowinit" was posted before the custom message, so it came first.
  EXPECT_EQ(w.notes, std::vector<std::wstring>{L"windowinit "});
}

TEST_F(FrameworkWindowTest, ClicksPostedAsMouseMessagesReachNotify) {
  TestWindow box(L"MxMessageWnd.xml");
  box.on_custom = CloseOnGuard;
  box.on_notify = [&](TestWindow& w, TNotifyUI& msg) {
    if (msg.sType == L"windowinit") {
      CControlUI* yes = w.Find(L"ButtonYes");
      CControlUI* no = w.Find(L"ButtonNo");
      CControlUI* close = w.Find(L"ButtonClose");
      no->SetEnabled(false);
      // Pressed on one control, released on another: no click.
      POINT on_yes = ControlCentre(yes), on_close = ControlCentre(close);
      ::PostMessageW(w.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(on_yes.x, on_yes.y));
      ::PostMessageW(w.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(on_close.x, on_close.y));
      // A disabled button takes no click; the label does not click.
      PostControlClick(no);
      PostControlClick(w.Find(L"LabelTitle"));
      PostControlClick(close);
      PostControlClick(yes);
    } else if (msg.sType == L"click" && msg.pSender == w.Find(L"ButtonYes")) {
      w.Close(1);
    }
  };
  ASSERT_NE(box.CreateModalBox(), nullptr);
  Guard(box);
  EXPECT_EQ(box.ShowModal(), 1u);
  EXPECT_EQ(box.notes, (std::vector<std::wstring>{L"windowinit ", L"click ButtonClose", L"click ButtonYes"}));
}

// Records the notifications a check box's OnNotify delegate gets.
struct AgreeListener {
  std::vector<std::wstring> seen;
  std::vector<bool> checks;
  bool OnAgree(TNotifyUI* msg) {
    seen.push_back(msg->sType.str());
    checks.push_back(static_cast<CCheckBoxUI*>(msg->pSender)->GetCheck());
    return true;
  }
};

TEST_F(FrameworkWindowTest, CheckBoxSelectChangedReachesItsDelegateBeforeNotify) {
  TestWindow page(L"MxInstallMainWnd.xml");
  AgreeListener listener;
  CCheckBoxUI* check = nullptr;
  page.on_custom = CloseOnGuard;
  page.on_init = [&](TestWindow& w) {
    check = static_cast<CCheckBoxUI*>(w.Find(L"CheckBoxAgreeProtocal"));
    ASSERT_NE(check, nullptr);
    check->OnNotify += MakeDelegate(&listener, &AgreeListener::OnAgree);
  };
  page.on_notify = [&](TestWindow& w, TNotifyUI& msg) {
    if (msg.sType == L"windowinit") {
      PostControlClick(check);
    } else if (msg.sType == L"selectchanged") {
      // The delegate has already seen it.
      EXPECT_EQ(listener.seen.back(), L"selectchanged");
      w.Close(1);
    }
  };
  ASSERT_NE(page.CreateModalBox(), nullptr);
  ASSERT_TRUE(check->GetCheck());  // the layout starts it checked
  Guard(page);
  EXPECT_EQ(page.ShowModal(), 1u);
  EXPECT_EQ(listener.seen, (std::vector<std::wstring>{L"click", L"selectchanged"}));
  EXPECT_EQ(listener.checks, (std::vector<bool>{true, false}));
  EXPECT_FALSE(check->GetCheck());

  // SetCheck raises the event only for a change, and only when asked to.
  listener.seen.clear();
  check->SetCheck(true, true);
  check->SetCheck(true, true);
  check->SetCheck(false, false);
  EXPECT_EQ(listener.seen, std::vector<std::wstring>{L"selectchanged"});
  EXPECT_FALSE(check->GetCheck());
}

TEST_F(FrameworkWindowTest, AClickedEditTakesTypedCharacters) {
  TestWindow page(L"MxInstallMainWnd.xml");
  page.on_custom = CloseOnGuard;
  CControlUI* edit = nullptr;
  page.on_init = [&](TestWindow& w) {
    // The directory row shows in the taller page.
    w.ResizeClient(740, 550);
    w.Find(L"VerticalLayoutOverall")->SetFixedHeight(550);
    w.Find(L"VerticalLayoutDefault")->SetFixedHeight(460);
    w.Find(L"VerticalLayoutCustom")->SetFixedHeight(90);
    w.Find(L"VerticalLayoutCustom")->SetVisible(true);
    edit = w.Find(L"EditDirectory");
    edit->SetText(L"C:\\Program");
  };
  page.on_notify = [&](TestWindow& w, TNotifyUI& msg) {
    if (msg.sType == L"windowinit") {
      // Typed as the keyboard's input, in order with the click.
      HWND hwnd = w.GetHWND();
      auto type = [hwnd](wchar_t ch) { win32::PostInputMessage(hwnd, WM_CHAR, ch, 1, POINT{0, 0}); };
      type(L'x');  // nothing has the focus yet
      PostControlClick(edit);
      for (wchar_t ch : std::wstring(L" Files\\ravlo")) type(ch);
      type(L'\b');
      type(L'\r');
    } else if (msg.sType == L"return") {
      // A click elsewhere takes the focus away.
      PostControlClick(w.Find(L"ButtonCustom"));
    } else if (msg.sType == L"killfocus") {
      w.Close(1);
    }
  };
  ASSERT_NE(page.CreateModalBox(), nullptr);
  Guard(page);
  EXPECT_EQ(page.ShowModal(), 1u);
  EXPECT_EQ(edit->GetText().str(), L"C:\\Program Files\\ravl");
  int changes = 0;
  for (const auto& note : page.notes) changes += note == L"textchanged EditDirectory";
  EXPECT_EQ(changes, 13);
  EXPECT_EQ(page.notes[1], L"setfocus EditDirectory");
  EXPECT_EQ(std::count(page.notes.begin(), page.notes.end(), L"killfocus EditDirectory"), 1);
}

TEST_F(FrameworkWindowTest, HitTestOfSizeBoxAndCaption) {
  testsupport::WriteHostFile(DriveC() + "/skin/frame.xml", R"(<Window size="400,300" caption="0,0,0,40" sizebox="4,4,6,6">
      <VerticalLayout name="root">
        <HorizontalLayout name="bar" height="40">
          <Label name="title" width="100" mouse="false"/><Label name="label" width="60"/><Control/>
          <Button name="close" width="40"/>
        </HorizontalLayout>
        <Control name="body"/>
      </VerticalLayout></Window>)");
  CPaintManagerUI::SetResourcePath(L"C:\\skin");
  CPaintManagerUI::SetResourceZip(L"");
  TestWindow w(L"frame.xml");
  ASSERT_NE(w.CreateModalBox(), nullptr);
  ASSERT_TRUE(::SetWindowPos(w.GetHWND(), nullptr, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER));
  struct Case {
    int x, y;  // client point
    LRESULT hit;
  };
  const Case cases[] = {
      {1, 1, HTTOPLEFT},      {200, 2, HTTOP},       {398, 3, HTTOPRIGHT},  {2, 150, HTLEFT},
      {394, 150, HTCLIENT},   {395, 150, HTRIGHT},   {1, 297, HTBOTTOMLEFT}, {200, 299, HTBOTTOM},
      {399, 299, HTBOTTOMRIGHT}, {200, 294, HTCLIENT},
      {50, 20, HTCAPTION},    // the title lets the bar take the mouse: drag
      {130, 20, HTCAPTION},   // labels are not among the base's client words
      {250, 20, HTCAPTION},   // the bar itself
      {370, 20, HTCLIENT},    // the close button
      {200, 40, HTCLIENT},    // below the caption
  };
  for (const Case& c : cases) {
    POINT screen = {c.x, c.y};
    ASSERT_TRUE(::ClientToScreen(w.GetHWND(), &screen));
    EXPECT_EQ(::SendMessageW(w.GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)), c.hit)
        << c.x << "," << c.y;
  }
  // Maximised, the size box no longer counts.
  ::ShowWindow(w.GetHWND(), SW_MAXIMIZE);
  POINT corner = {1, 1};
  ::ClientToScreen(w.GetHWND(), &corner);
  EXPECT_EQ(::SendMessageW(w.GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(corner.x, corner.y)), HTCAPTION);
}

TEST_F(FrameworkWindowTest, ResizeClientRelaysOutAndCenterWindowCentres) {
  TestWindow page(L"MxInstallMainWnd.xml");
  ASSERT_NE(page.CreateModalBox(), nullptr);
  CControlUI* overall = page.Find(L"VerticalLayoutOverall");
  CControlUI* custom = page.Find(L"VerticalLayoutCustom");
  CControlUI* directory = page.Find(L"HorizontalLayoutDirectory");
  ASSERT_TRUE(overall && custom && directory);
  // The page's expand step, as its window does it.
  page.ResizeClient(740, 550);
  overall->SetFixedHeight(550);
  custom->SetFixedHeight(90);
  page.Find(L"VerticalLayoutDefault")->SetFixedHeight(460);
  custom->SetVisible(true);
  RECT rc;
  ::GetClientRect(page.GetHWND(), &rc);
  EXPECT_EQ(rc.bottom, 550);
  EXPECT_EQ(custom->GetPos().top, 460);
  EXPECT_EQ(custom->GetPos().bottom, 550);
  EXPECT_GT(directory->GetPos().top, 460);
  EXPECT_LE(directory->GetPos().bottom, 550);

  page.CenterWindow();
  RECT work = {0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT wr;
  ::GetWindowRect(page.GetHWND(), &wr);
  EXPECT_EQ(wr.left, (work.left + work.right) / 2 - 370);
  EXPECT_EQ(wr.top, (work.top + work.bottom) / 2 - 275);
  page.SetIcon(108);  // no icon resources: nothing happens
}

// A skin archive of the machine whose MxMessageWnd.xml is damaged in each
// way: the window is never created (Create gives null, InitWindow never
// runs, no window is left), and the debug log says which file failed and
// why. Members that expand far beyond a skin's size are refused without
// being read whole.
TEST_F(FrameworkWindowTest, ALayoutThatDoesNotLoadLeavesNoWindow) {
  using testsupport::ZipMember;
  const std::vector<ZipMember> skin = testsupport::SourceSkinMembers({"common", "install", "update"});
  auto with = [&](const std::string& name, const ZipMember& replacement) {
    std::vector<ZipMember> members;
    for (const ZipMember& m : skin) members.push_back(m.name == name ? replacement : m);
    return testsupport::ZipArchive(members);
  };
  auto data_of = [&](const std::string& name) {
    for (const ZipMember& m : skin) {
      if (m.name == name) return m.data;
    }
    return std::string();
  };
  const std::string whole = testsupport::ZipArchive(skin);
  const uint64_t gib = uint64_t{1} << 30;
  struct Case {
    const char* name;
    std::string archive;  // "" : no archive at all
    const char* log_line;
  };
  const Case cases[] = {
      {"no archive", "", "skin.zip is missing: layout MxMessageWnd.xml not loaded"},
      {"not a zip", "this is not a zip archive\n",
       "skin.zip is not a readable zip archive (Not a zip archive): layout MxMessageWnd.xml not loaded"},
      {"cut in half", whole.substr(0, whole.size() / 2),
       "is not a readable zip archive (Not a zip archive): layout MxMessageWnd.xml not loaded"},
      {"malformed layout", with("MxMessageWnd.xml", {"MxMessageWnd.xml", "<Window><VerticalLayout>"}),
       "skin layout MxMessageWnd.xml is not valid XML"},
      {"layout only under ../", with("MxMessageWnd.xml", {"../MxMessageWnd.xml", data_of("MxMessageWnd.xml")}),
       "skin layout MxMessageWnd.xml is missing"},
      {"layout of 1 GiB", with("MxMessageWnd.xml", {"MxMessageWnd.xml", "", gib}),
       "skin layout MxMessageWnd.xml is too large (1073741824 bytes, at most 8388608): not loaded"},
      {"layout of 1 GiB stated as 100 bytes", with("MxMessageWnd.xml", {"MxMessageWnd.xml", "", gib, 100}),
       "skin layout MxMessageWnd.xml is too large (more than 8388608 bytes, although it states 100): not loaded"},
  };
  CPaintManagerUI::SetResourcePath(L"C:\\skin");
  CPaintManagerUI::SetResourceZip(L"skin.zip", false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteHostFile(Root() + "/debug.log", "");
    std::filesystem::remove(DriveC() + "/skin/skin.zip");
    if (!c.archive.empty()) testsupport::WriteHostFile(DriveC() + "/skin/skin.zip", c.archive);
    TestWindow w(L"MxMessageWnd.xml");
    EXPECT_EQ(w.CreateModalBox(), nullptr);
    EXPECT_EQ(w.GetHWND(), nullptr);
    EXPECT_EQ(w.init_calls, 0);
    EXPECT_EQ(::FindWindowW(L"UiFrameworkTestWnd", nullptr), nullptr);
    EXPECT_EQ(w.ShowModal(), 0u);  // nothing to wait for
    std::string log = Log();
    EXPECT_NE(log.find(c.log_line), std::string::npos) << log;
    EXPECT_NE(log.find("window UiFrameworkTestWnd is not created: its layout MxMessageWnd.xml did not load"),
              std::string::npos)
        << log;
  }
  // Nothing near the gigabyte those members expand to was ever held.
  struct rusage usage = {};
  ASSERT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
  EXPECT_LT(usage.ru_maxrss, 512L * 1024) << "peak KiB";

  // The same archive, whole, opens the window.
  testsupport::WriteHostFile(DriveC() + "/skin/skin.zip", whole);
  TestWindow w(L"MxMessageWnd.xml");
  w.on_custom = CloseOnGuard;
  w.on_notify = [](TestWindow& self, TNotifyUI& msg) {
    if (msg.sType == L"windowinit") self.Close(2);
  };
  ASSERT_NE(w.CreateModalBox(), nullptr);
  EXPECT_NE(w.Find(L"ButtonYes"), nullptr);
  Guard(w);
  EXPECT_EQ(w.ShowModal(), 2u);
}

// A layout that loads but lacks a control the window looks up: the window
// opens, the lookup gives null and the log names the control.
TEST_F(FrameworkWindowTest, ALayoutWithoutAControlStillOpensTheWindow) {
  TestWindow w(L"MxMessageWnd.xml");
  w.on_custom = CloseOnGuard;
  CControlUI* present = nullptr;
  CControlUI* missing = reinterpret_cast<CControlUI*>(1);
  w.on_init = [&](TestWindow& self) {
    present = self.Find(L"ButtonYes");
    missing = self.Find(L"ButtonQuickStart");
  };
  w.on_notify = [](TestWindow& self, TNotifyUI& msg) {
    if (msg.sType == L"windowinit") self.Close(5);
  };
  HWND hwnd = w.CreateModalBox();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_NE(present, nullptr);
  EXPECT_EQ(missing, nullptr);
  // A click anywhere in the window breaks nothing.
  ::PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 20));
  ::PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(20, 20));
  Guard(w);
  EXPECT_EQ(w.ShowModal(), 5u);
  EXPECT_FALSE(::IsWindow(hwnd));
  std::string log = Log();
  EXPECT_NE(log.find("skin layout MxMessageWnd.xml has no control ButtonQuickStart"), std::string::npos) << log;
}

TEST_F(FrameworkWindowTest, WindowInitComesAfterAModalLoopInsideInitWindow) {
  TestWindow page(L"MxInstallMainWnd.xml");
  TestWindow box(L"MxMessageWnd.xml");
  page.on_custom = CloseOnGuard;
  box.on_custom = CloseOnGuard;
  box.on_notify = [](TestWindow& w, TNotifyUI& msg) {
    if (msg.sType == L"windowinit") w.Close(1);
  };
  // As a window that shows a notice while it initialises.
  page.on_init = [&](TestWindow& w) {
    ASSERT_NE(box.CreateModalBox(w.GetHWND()), nullptr);
    Guard(box);
    EXPECT_EQ(box.ShowModal(), 1u);
  };
  page.on_notify = [](TestWindow& w, TNotifyUI& msg) {
    if (msg.sType == L"windowinit") w.Close(4);
  };
  ASSERT_NE(page.CreateModalBox(), nullptr);
  EXPECT_EQ(box.notes, std::vector<std::wstring>{L"windowinit "});
  EXPECT_TRUE(page.notes.empty());
  Guard(page);
  EXPECT_EQ(page.ShowModal(), 4u);
  // Sent by the layout's root.
  EXPECT_EQ(page.notes, std::vector<std::wstring>{L"windowinit VerticalLayoutOverall"});
}

TEST_F(FrameworkWindowTest, EscapeIsTakenByTheFrameworkOtherKeysAreNot) {
  TestWindow w(L"MxMessageWnd.xml");
  ASSERT_NE(w.CreateModalBox(), nullptr);
  MSG msg = {};
  msg.hwnd = w.GetHWND();
  msg.message = WM_KEYDOWN;
  msg.wParam = 0x1B;
  EXPECT_TRUE(CPaintManagerUI::TranslateMessage(&msg));
  msg.wParam = 0x0D;
  EXPECT_FALSE(CPaintManagerUI::TranslateMessage(&msg));
  msg.message = WM_TIMER;
  EXPECT_FALSE(CPaintManagerUI::TranslateMessage(&msg));
  EXPECT_FALSE(CPaintManagerUI::TranslateMessage(nullptr));
}

// Release notes of 100,000 lines in the updater's scrolling text, headless:
// laid out once in time that grows with the text alone, shown up to the
// limit and an ellipsis, and the window answers a click within a second.
TEST_F(FrameworkWindowTest, HundredThousandLinesOfNotesLeaveTheWindowAnswering) {
  std::wstring text;
  for (int i = 1; i <= 100000; ++i) text += L"第" + std::to_wstring(i) + L"行：修复了若干问题\n";
  TestWindow w(L"MxUpdateWnd.xml");
  w.on_custom = CloseOnGuard;
  std::chrono::steady_clock::time_point start;
  double answered = -1;
  CRichEditUI* notes = nullptr;
  int lines = 0, layouts = 0;
  w.on_notify = [&](TestWindow& t, TNotifyUI& msg) {
    if (msg.sType == L"windowinit") {
      notes = static_cast<CRichEditUI*>(t.Find(L"TextUpdateDetail")->GetInterface(L"RichEdit"));
      start = std::chrono::steady_clock::now();
      notes->SetText(text.c_str());
      lines = notes->GetLineCount();
      layouts = notes->GetLayoutCount();
      ::InvalidateRect(t.GetHWND(), nullptr, FALSE);
      PostControlClick(t.Find(L"ButtonCancel"));
    } else if (msg.sType == L"click") {
      answered = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      t.Close(1);
    }
  };
  ASSERT_NE(w.CreateModalBox(), nullptr);
  Guard(w);
  EXPECT_EQ(w.ShowModal(), 1u);
  EXPECT_GE(answered, 0.0);
  EXPECT_LT(answered, 1.0);
  ASSERT_NE(notes, nullptr);

  const std::wstring& shown = notes->GetShownText();
  EXPECT_EQ(shown.size(), CRichEditUI::ShownTextLimit + 1);
  EXPECT_EQ(shown.substr(0, CRichEditUI::ShownTextLimit), text.substr(0, CRichEditUI::ShownTextLimit));
  EXPECT_EQ(shown.back(), L'\u2026');
  EXPECT_EQ(lines, static_cast<int>(std::count(shown.begin(), shown.end(), L'\n')) + 1);
  // Painted and scrolled, the text was not laid out again; the same text
  // again is no new layout either; another text is.
  CScrollBarUI* bar = notes->GetVerticalScrollBar();
  ASSERT_GT(bar->GetScrollRange(), 0);
  bar->SetScrollPos(bar->GetScrollRange() / 2);
  CNullRender render;
  notes->DoPaint(render);
  EXPECT_EQ(notes->GetLayoutCount(), layouts);
  notes->SetText(text.c_str());
  notes->GetLineCount();
  EXPECT_EQ(notes->GetLayoutCount(), layouts);
  notes->SetText(L"short");
  EXPECT_EQ(notes->GetLineCount(), 1);
  EXPECT_EQ(notes->GetShownText(), L"short");
  EXPECT_EQ(notes->GetLayoutCount(), layouts + 1);
}

TEST_F(FrameworkWindowTest, DestroyingTheObjectDestroysItsWindow) {
  HWND hwnd = nullptr;
  {
    TestWindow w(L"MxMessageWnd.xml");
    hwnd = w.CreateModalBox();
    ASSERT_NE(hwnd, nullptr);
  }
  EXPECT_FALSE(::IsWindow(hwnd));
  // Its pending "windowinit" went with it.
  MSG msg;
  EXPECT_FALSE(::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) && msg.hwnd == hwnd);
}

}  // namespace
