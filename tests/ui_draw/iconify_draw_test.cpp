// A window manager's minimise: under a small window manager of the test's
// own (ICCCM: WM_STATE Iconic and the window unmapped; mapped again to
// de-iconify), the window is minimised and restored as on Windows, and the
// machine's other processes see its show state in the window store.
#include "draw_fixture.h"

#include "window_manager.h"
#include "window_store.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>
#include <vector>

using namespace DuiLib;
using drawtest::DrawWindow;
using drawtest::TinyWindowManager;

namespace {

// A window that records the size types of its WM_SIZE messages.
class SizedWindow : public DrawWindow {
 public:
  SizedWindow() : DrawWindow(L"MxMessageWnd.xml") {}
  std::vector<WPARAM> sizes;
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_SIZE) sizes.push_back(wParam);
    return DrawWindow::HandleMessage(message, wParam, lParam);
  }
};

class IconifyDrawTest : public drawtest::DrawingTest {
 protected:
  void BeforeBackend(const std::string& display) override {
    wm_ = std::make_unique<TinyWindowManager>(display);
    ASSERT_TRUE(wm_->Running()) << "the window manager did not start";
  }
  void TearDown() override {
    wm_.reset();  // while its display is still there
    DrawingTest::TearDown();
  }

  // Opens the window and waits until the window manager has mapped it.
  void Open(SizedWindow& w) {
    ASSERT_NE(w.Open(80, 60), nullptr);
    ASSERT_TRUE(PumpUntil([&] { return w.Inited() && MapState(w.GetHWND()) == IsViewable; }));
    w.sizes.clear();
  }
  int MapState(HWND hwnd) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(Backend().GetDisplay(), Backend().XWindowOf(hwnd), &attrs)) return -1;
    return attrs.map_state;
  }
  long WmState(HWND hwnd) {
    Display* display = Backend().GetDisplay();
    Atom wmState = XInternAtom(display, "WM_STATE", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    long state = -1;
    if (XGetWindowProperty(display, Backend().XWindowOf(hwnd), wmState, 0, 2, False, wmState, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
      if (count >= 1) state = reinterpret_cast<long*>(data)[0];
      XFree(data);
    }
    return state;
  }
  // The show state another process of the machine reads (IsIconic and
  // IsWindowVisible of a window that is not its own read the store).
  static DWORD PublishedStyle(HWND hwnd) {
    auto record = win32::window_store::Load(hwnd);
    return record ? record->style : 0;
  }

  std::unique_ptr<TinyWindowManager> wm_;
};

TEST_F(IconifyDrawTest, WindowManagerIconifyMinimisesAndMappingRestores) {
  SizedWindow w;
  Open(w);
  HWND hwnd = w.GetHWND();
  Window xid = Backend().XWindowOf(hwnd);
  RECT before;
  ::GetWindowRect(hwnd, &before);

  for (bool stateFirst : {true, false}) {
    SCOPED_TRACE(stateFirst ? "WM_STATE before the unmap" : "WM_STATE after the unmap");
    wm_->Iconify(xid, stateFirst);
    ASSERT_TRUE(PumpUntil([&] { return ::IsIconic(hwnd) != FALSE; }));
    Settle();
    EXPECT_EQ(w.sizes, std::vector<WPARAM>{SIZE_MINIMIZED});
    EXPECT_TRUE(::IsWindowVisible(hwnd)) << "a minimised window stays visible, as on Windows";
    EXPECT_EQ(PublishedStyle(hwnd) & (WS_MINIMIZE | WS_VISIBLE), static_cast<DWORD>(WS_MINIMIZE | WS_VISIBLE));
    // The framework asked nothing more of X: the window stays an icon.
    EXPECT_EQ(MapState(hwnd), IsUnmapped);
    EXPECT_EQ(WmState(hwnd), IconicState);
    EXPECT_EQ(wm_->ChangeStateRequests(), 0);

    w.sizes.clear();
    wm_->Deiconify(xid);
    ASSERT_TRUE(PumpUntil([&] { return !::IsIconic(hwnd); }));
    Settle();
    EXPECT_EQ(w.sizes, std::vector<WPARAM>{SIZE_RESTORED});
    EXPECT_EQ(PublishedStyle(hwnd) & (WS_MINIMIZE | WS_VISIBLE), static_cast<DWORD>(WS_VISIBLE));
    EXPECT_EQ(::GetForegroundWindow(), hwnd) << "restored from the taskbar, it is active";
    EXPECT_EQ(MapState(hwnd), IsViewable);
    RECT after;
    ::GetWindowRect(hwnd, &after);
    EXPECT_EQ(std::vector<LONG>({after.left, after.top, after.right, after.bottom}),
              std::vector<LONG>({before.left, before.top, before.right, before.bottom}));
    w.sizes.clear();
  }
  drawtest::Shot shot = Capture(hwnd);
  shot.Save("iconify_restored");
  EXPECT_GT(shot.Colours(RECT{0, 0, shot.width, shot.height}), 2) << "painted again";
}

TEST_F(IconifyDrawTest, ProgramMinimiseGoesThroughTheWindowManager) {
  SizedWindow w;
  Open(w);
  HWND hwnd = w.GetHWND();
  Window xid = Backend().XWindowOf(hwnd);

  // The program minimises: the window manager is asked (WM_CHANGE_STATE),
  // iconifies, and the window is minimised once.
  ::ShowWindow(hwnd, SW_MINIMIZE);
  ASSERT_TRUE(PumpUntil([&] { return MapState(hwnd) == IsUnmapped && WmState(hwnd) == IconicState; }));
  Settle();
  EXPECT_EQ(wm_->ChangeStateRequests(), 1);
  EXPECT_TRUE(::IsIconic(hwnd));
  EXPECT_EQ(w.sizes, std::vector<WPARAM>{SIZE_MINIMIZED});

  // The person restores it from the taskbar.
  w.sizes.clear();
  wm_->Deiconify(xid);
  ASSERT_TRUE(PumpUntil([&] { return !::IsIconic(hwnd); }));
  Settle();
  EXPECT_EQ(w.sizes, std::vector<WPARAM>{SIZE_RESTORED});

  // Minimised and restored by the program: mapped again, WM_STATE Normal.
  w.sizes.clear();
  ::ShowWindow(hwnd, SW_MINIMIZE);
  ASSERT_TRUE(PumpUntil([&] { return WmState(hwnd) == IconicState && MapState(hwnd) == IsUnmapped; }));
  ::ShowWindow(hwnd, SW_RESTORE);
  ASSERT_TRUE(PumpUntil([&] { return WmState(hwnd) == NormalState && MapState(hwnd) == IsViewable; }));
  Settle();
  EXPECT_EQ(w.sizes, (std::vector<WPARAM>{SIZE_MINIMIZED, SIZE_RESTORED}));
  EXPECT_FALSE(::IsIconic(hwnd));
  EXPECT_EQ(wm_->ChangeStateRequests(), 2);

  // Hidden by the program: no minimise, whatever X reports.
  w.sizes.clear();
  ::ShowWindow(hwnd, SW_HIDE);
  ASSERT_TRUE(PumpUntil([&] { return MapState(hwnd) == IsUnmapped; }));
  Settle();
  EXPECT_FALSE(::IsIconic(hwnd));
  EXPECT_TRUE(w.sizes.empty());
}

}  // namespace
