// The window manager's close request and Alt+F4 on a real X display: they
// reach the window as WM_SYSCOMMAND SC_CLOSE, then WM_CLOSE, whose default
// destroys; a window that answers WM_CLOSE itself stays, and a disabled
// window (the owner of a modal box) is not asked at all, nor clicked.
#include "draw_fixture.h"

using namespace DuiLib;
using drawtest::DrawWindow;

namespace {

// Notes the system commands and close requests it gets; keeps itself open
// when told to.
class ClosingWindow : public DrawWindow {
 public:
  ClosingWindow() : DrawWindow(L"MxMessageWnd.xml") {}
  bool keep_on_close = false;
  int sys_closes = 0;
  int closes = 0;
  bool destroyed = false;

  LRESULT OnSysCommand(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) override {
    if ((wParam & 0xFFF0) == SC_CLOSE) ++sys_closes;
    bHandled = FALSE;
    return 0;
  }
  LRESULT OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) override {
    ++closes;
    bHandled = keep_on_close ? TRUE : FALSE;
    return 0;
  }
  LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) override {
    destroyed = true;
    bHandled = FALSE;
    return 0;
  }
};

class WindowCloseDrawTest : public drawtest::DrawingTest {
 protected:
  void Open(ClosingWindow& w, int x, HWND owner = nullptr) {
    ASSERT_NE(w.Open(x, 40, owner), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return w.Inited(); }));
  }
};

TEST_F(WindowCloseDrawTest, CloseRequestIsTheSystemCloseWhichTheWindowMayRefuse) {
  struct Case {
    const char* what;
    bool keep_on_close;
    bool disabled;
    int sys_closes;
    int closes;
    bool destroyed;
  } cases[] = {
      {"default handling", false, false, 1, 1, true},
      {"WM_CLOSE answered by the window", true, false, 1, 1, false},
      {"disabled window", false, true, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClosingWindow w;
    w.keep_on_close = c.keep_on_close;
    Open(w, 60);
    HWND hwnd = w.GetHWND();
    if (c.disabled) ::EnableWindow(hwnd, FALSE);
    ASSERT_TRUE(SendCloseRequest(hwnd));
    if (c.destroyed) {
      ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(hwnd); }));
    } else {
      ASSERT_TRUE(PumpUntil([&] { return w.closes >= c.closes; }));
      Settle();
      EXPECT_TRUE(::IsWindow(hwnd));
      EXPECT_NE(Backend().XWindowOf(hwnd), 0u);
    }
    EXPECT_EQ(w.sys_closes, c.sys_closes);
    EXPECT_EQ(w.closes, c.closes);
    EXPECT_EQ(w.destroyed, c.destroyed);
  }
}

TEST_F(WindowCloseDrawTest, AltF4ClosesTheWindowWithTheKeyboardUnlessItRefuses) {
  for (bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "refused" : "closed");
    ClosingWindow w;
    w.keep_on_close = keep;
    Open(w, 60);
    HWND hwnd = w.GetHWND();
    // A click gives the window the keyboard; F4 alone does nothing.
    ASSERT_TRUE(Xdotool({"mousemove", "--window", std::to_string(Backend().XWindowOf(hwnd)), "20", "60", "click",
                         "1", "key", "F4", "alt+F4"}));
    if (keep) {
      ASSERT_TRUE(PumpUntil([&] { return w.closes == 1; }));
      Settle();
      EXPECT_TRUE(::IsWindow(hwnd));
    } else {
      ASSERT_TRUE(PumpUntil([&] { return !::IsWindow(hwnd); }));
    }
    EXPECT_EQ(w.sys_closes, 1);
    EXPECT_EQ(w.closes, 1);
  }
}

TEST_F(WindowCloseDrawTest, ModalBoxOwnerTakesNoRealClickNorCloseRequest) {
  DrawWindow owner(L"MxInstallMainWnd.xml");
  ASSERT_NE(owner.Open(60, 40), nullptr);
  ASSERT_TRUE(PumpUntil([&] { return owner.Inited(); }));
  HWND main = owner.GetHWND();
  // The programs' box style: an owned window without WS_POPUP.
  DrawWindow box(L"MxMessageWnd.xml");
  ASSERT_NE(box.Open(0, 0, main, 0x10CF0000), nullptr);
  box.CenterWindow();
  bool owner_disabled = false;
  box.on_notify = [&](DrawWindow& w, TNotifyUI& msg) {
    if (msg.sType == L"windowinit") {
      owner_disabled = !::IsWindowEnabled(main);
      // The box is centred over its owner.
      RECT o = XGeometry(main), b = XGeometry(w.GetHWND());
      EXPECT_NEAR((b.left + b.right) / 2, (o.left + o.right) / 2, 1);
      EXPECT_NEAR((b.top + b.bottom) / 2, (o.top + o.bottom) / 2, 1);
      std::vector<std::string> click = MoveTo(main, owner.Find(L"ButtonInstall"));
      click.insert(click.end(), {"click", "1"});
      // Something else in front of the box; the click on the owner brings the box back.
      ::SetForegroundWindow(main);
      EXPECT_TRUE(Xdotool(click));
      EXPECT_EQ(::GetForegroundWindow(), w.GetHWND());
      EXPECT_TRUE(SendCloseRequest(main));
      Capture(nullptr).Save("modal_box_over_owner");
      click = MoveTo(w.GetHWND(), w.Find(L"ButtonYes"));
      click.insert(click.end(), {"click", "1"});
      EXPECT_TRUE(Xdotool(click));
    } else if (msg.sType == L"click" && msg.pSender->GetName() == L"ButtonYes") {
      w.Close(IDOK);
    }
  };
  box.ShowModal();  // (its code went to xdotool's loop inside, which took the WM_CLOSE)
  EXPECT_TRUE(box.Saw(L"click ButtonYes"));
  EXPECT_FALSE(::IsWindow(box.GetHWND()));
  EXPECT_TRUE(owner_disabled);
  EXPECT_FALSE(owner.Saw(L"click ButtonInstall"));
  ASSERT_TRUE(::IsWindow(main));
  EXPECT_TRUE(::IsWindowEnabled(main));
  EXPECT_EQ(::GetForegroundWindow(), main);
  // Enabled again, it takes a real click.
  std::vector<std::string> click = MoveTo(main, owner.Find(L"ButtonInstall"));
  click.insert(click.end(), {"click", "1"});
  ASSERT_TRUE(Xdotool(click));
  ASSERT_TRUE(PumpUntil([&] { return owner.Saw(L"click ButtonInstall"); }));
}

}  // namespace
