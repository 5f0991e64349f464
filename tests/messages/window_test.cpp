// Windows inside one process: creation and destruction messages, text,
// properties, window data, show state, geometry, Z order and relations.
#include <windows.h>

#include <string>

#include "recording_window.h"

namespace {

using messagetest::MakeWindow;
using messagetest::Recorder;

class WindowTest : public messagetest::RecordingTest {};

// Copies at most 127 characters plus the terminator and builds the string from the returned count.
std::wstring TitleOf(HWND hwnd) {
  wchar_t buffer[128];
  int n = GetWindowTextW(hwnd, buffer, 128);
  return std::wstring(buffer, static_cast<size_t>(n));
}

TEST_F(WindowTest, CreationAndDestructionSendTheirMessagesInOrder) {
  struct Params {
    int value;
  } params{5};
  void* seenParams = nullptr;
  // Catches lpCreateParams from WM_NCCREATE's CREATESTRUCTW to show that the last CreateWindowExW
  // argument arrives there; returning false keeps default handling.
  Recorder::Instance().SetHook([&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
    if (message == WM_NCCREATE) {
      seenParams = reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams;
    }
    return false;
  });
  HWND hwnd = CreateWindowExW(0, Recorder::ClassName(), L"main", WS_POPUP | WS_VISIBLE, 30, 40,
                              200, 100, nullptr, nullptr, nullptr, &params);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(seenParams, &params);
  HWND child = MakeWindow(L"child", WS_CHILD | WS_VISIBLE, hwnd, RECT{5, 5, 25, 25});
  ASSERT_NE(child, nullptr);
  const std::vector<UINT> ignore{WM_PAINT, WM_ERASEBKGND};
  // The child's messages carry the child's handle, so Sequence leaves them out of the parent's
  // list.
  EXPECT_EQ(Recorder::Instance().Sequence(hwnd, ignore),
            (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
  auto size = Recorder::Instance().Of(WM_SIZE, hwnd);
  // WM_SIZE packs the client width 200 in the low word and the height 100 in the high word.
  EXPECT_EQ(size[0].lParam, MAKELPARAM(200, 100));

  PostMessageW(hwnd, WM_USER, 0, 0);
  SetTimer(hwnd, 1, 10, nullptr);
  // Cleared after queuing the message and timer, so the log holds only what destruction sends.
  Recorder::Instance().Clear();
  ASSERT_TRUE(DestroyWindow(hwnd));
  std::vector<std::pair<HWND, UINT>> order;
  for (const auto& s : Recorder::Instance().All()) order.emplace_back(s.hwnd, s.message);
  // The parent gets WM_DESTROY first, then the child is destroyed completely, and the parent's
  // WM_NCDESTROY comes last.
  EXPECT_EQ(order, (std::vector<std::pair<HWND, UINT>>{{hwnd, WM_DESTROY},
                                                        {child, WM_DESTROY},
                                                        {child, WM_NCDESTROY},
                                                        {hwnd, WM_NCDESTROY}}));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(IsWindow(child));
  // Its posted message and timer went with it.
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(DestroyWindow(hwnd));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, CreationFailsForUnknownClassMissingParentOrRefusal) {
  EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                            nullptr),
            nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  // A WS_CHILD window without a parent cannot be created.
  EXPECT_EQ(MakeWindow(L"orphan", WS_CHILD), nullptr);
  // Answering WM_CREATE with -1 refuses creation: the window still gets WM_NCDESTROY once, and its
  // handle is invalid afterwards.
  Recorder::Instance().SetHook([](HWND, UINT message, WPARAM, LPARAM, LRESULT* r) {
    if (message != WM_CREATE) return false;
    *r = -1;
    return true;
  });
  EXPECT_EQ(MakeWindow(L"refused"), nullptr);
  auto destroyed = Recorder::Instance().Of(WM_NCDESTROY);
  ASSERT_EQ(destroyed.size(), 1u);
  EXPECT_FALSE(IsWindow(destroyed[0].hwnd));
  EXPECT_EQ(FindWindowW(nullptr, L"refused"), nullptr);
}

TEST_F(WindowTest, CloseDestroysThroughTheDefaultProcedure) {
  HWND hwnd = MakeWindow();
  // With no hook set, DefWindowProcW destroys the window on WM_CLOSE.
  SendMessageW(hwnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(hwnd));
  HWND other = MakeWindow();
  // The default for SC_MINIMIZE minimizes the window; for SC_CLOSE it goes on through WM_CLOSE.
  SendMessageW(other, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(IsIconic(other));
  SendMessageW(other, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(IsWindow(other));
}

// The system menu's Close (the window manager's close request, Alt+F4)
// reaches the window as WM_SYSCOMMAND SC_CLOSE, whose default sends
// WM_CLOSE, whose default destroys; a procedure that answers WM_CLOSE
// itself keeps its window.
TEST_F(WindowTest, SystemCloseAndAltF4GoThroughWmCloseWhichTheWindowMayRefuse) {
  // In key lParam, bit 29 marks Alt held and bit 30 a key that was already down; the low word 1 is
  // the repeat count.
  const LPARAM altDown = static_cast<LPARAM>(1) << 29;
  const LPARAM repeat = static_cast<LPARAM>(1) << 30;
  struct Case {
    const char* what;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool keepOnClose;  // the procedure answers WM_CLOSE itself
    bool closeAsked;   // WM_CLOSE reaches the procedure
    bool destroyed;
  } cases[] = {
      {"SC_CLOSE", WM_SYSCOMMAND, SC_CLOSE, 0, false, true, true},
      {"SC_CLOSE refused", WM_SYSCOMMAND, SC_CLOSE, 0, true, true, false},
      {"SC_CLOSE with the system's low bits", WM_SYSCOMMAND, SC_CLOSE | 2, 0, false, true, true},
      {"Alt+F4", WM_SYSKEYDOWN, VK_F4, 1 | altDown, false, true, true},
      {"Alt+F4 refused", WM_SYSKEYDOWN, VK_F4, 1 | altDown, true, true, false},
      {"Alt+F4 held down (repeat)", WM_SYSKEYDOWN, VK_F4, 1 | altDown | repeat, false, false, false},
      {"F4 alone", WM_KEYDOWN, VK_F4, 1, false, false, false},
      {"Alt+F3", WM_SYSKEYDOWN, VK_F4 - 1, 1 | altDown, false, false, false},
  };
  // Only SC_CLOSE, even with low bits set, and a first press of Alt+F4 ask for WM_CLOSE; a
  // repeated F4, F4 without Alt, and Alt with VK_F4 - 1 (VK_F3) ask for nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Recorder::Instance().Clear();
    // The hook refers to the current case by reference, so it is removed before the loop moves on.
    Recorder::Instance().SetHook([&](HWND, UINT message, WPARAM, LPARAM, LRESULT* r) {
      if (message != WM_CLOSE || !c.keepOnClose) return false;
      *r = 0;
      return true;
    });
    HWND hwnd = MakeWindow(L"closing", WS_POPUP | WS_VISIBLE);
    ASSERT_NE(hwnd, nullptr);
    HWND child = MakeWindow(L"child", WS_CHILD | WS_VISIBLE, hwnd, RECT{0, 0, 10, 10});
    ASSERT_NE(child, nullptr);
    // Keys reach the focus, which may be a child: Alt+F4 closes the top-level window.
    SendMessageW(c.message == WM_SYSCOMMAND ? hwnd : child, c.message, c.wParam, c.lParam);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    EXPECT_EQ(!Recorder::Instance().Of(WM_CLOSE, hwnd).empty(), c.closeAsked);
    EXPECT_EQ(!IsWindow(hwnd), c.destroyed);
    Recorder::Instance().SetHook(nullptr);
    // Destroying a surviving window also destroys its child.
    if (IsWindow(hwnd)) DestroyWindow(hwnd);
  }
}

TEST_F(WindowTest, OwnerOfAWindowWithoutPopupStyleAndItsEnabledPopup) {
  HWND owner = MakeWindow(L"owner", WS_POPUP | WS_VISIBLE);
  // Passed as parent without WS_CHILD, the owner becomes the box's owner, not its parent.
  HWND box = MakeWindow(L"box", WS_CAPTION | WS_SYSMENU, owner);  // owned, not WS_POPUP
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(GetParent(box), nullptr);
  EXPECT_EQ(GetWindow(box, GW_OWNER), owner);
  EXPECT_EQ(GetWindow(owner, GW_OWNER), nullptr);
  // Hidden or disabled, the box is no enabled popup of its owner.
  EXPECT_EQ(GetWindow(owner, GW_ENABLEDPOPUP), owner);
  ShowWindow(box, SW_SHOWNORMAL);
  EXPECT_EQ(GetWindow(owner, GW_ENABLEDPOPUP), box);
  EnableWindow(box, FALSE);
  EXPECT_EQ(GetWindow(owner, GW_ENABLEDPOPUP), owner);
  // An active owned window that goes hands the activation to its owner
  // when the owner is enabled then.
  EnableWindow(box, TRUE);
  SetForegroundWindow(box);
  DestroyWindow(box);
  EXPECT_EQ(GetForegroundWindow(), owner);
  EXPECT_EQ(GetActiveWindow(), owner);
  DestroyWindow(owner);
}

TEST_F(WindowTest, TextPropertiesAndWindowData) {
  HWND hwnd = MakeWindow(L"Vantorix主窗口");
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(TitleOf(hwnd), L"Vantorix主窗口");
  // Eight Latin letters and three CJK characters give 11 UTF-16 units.
  EXPECT_EQ(GetWindowTextLengthW(hwnd), 11);
  ASSERT_TRUE(SetWindowTextW(hwnd, L"second"));
  EXPECT_EQ(TitleOf(hwnd), L"second");
  wchar_t small[4];
  // Four slots hold three characters and the terminator; the returned count leaves out the
  // terminator.
  EXPECT_EQ(GetWindowTextW(hwnd, small, 4), 3);
  EXPECT_EQ(std::wstring(small), L"sec");
  EXPECT_EQ(FindWindowW(nullptr, L"second"), hwnd);
  // A class-only search finds it as the one recording window alive here.
  EXPECT_EQ(FindWindowW(L"RecordingWindow", nullptr), hwnd);

  EXPECT_EQ(GetPropW(hwnd, L"VantorixTool"), nullptr);
  ASSERT_TRUE(SetPropW(hwnd, L"VantorixTool", reinterpret_cast<HANDLE>(1)));
  ASSERT_TRUE(SetPropW(hwnd, L"Other", reinterpret_cast<HANDLE>(2)));
  // Setting an existing name replaces its value, so RemovePropW hands back 3.
  ASSERT_TRUE(SetPropW(hwnd, L"Other", reinterpret_cast<HANDLE>(3)));
  EXPECT_EQ(GetPropW(hwnd, L"VantorixTool"), reinterpret_cast<HANDLE>(1));
  EXPECT_EQ(GetPropW(hwnd, L"vantorixtool"), nullptr);  // names compare exactly
  EXPECT_EQ(RemovePropW(hwnd, L"Other"), reinterpret_cast<HANDLE>(3));
  EXPECT_EQ(GetPropW(hwnd, L"Other"), nullptr);

  int object = 0;
  // A previous value of 0 is told apart from failure by the last error being 0.
  EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&object)), 0);
  EXPECT_EQ(GetLastError(), 0u);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&object));
  // MakeWindow's default style is WS_POPUP without WS_VISIBLE, so the style is exactly that.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), static_cast<DWORD>(WS_POPUP));
  SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_CAPTION));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)),
            static_cast<DWORD>(WS_POPUP | WS_CAPTION));
  // An index outside the window's data gives 0 and sets ERROR_INVALID_INDEX.
  EXPECT_EQ(GetWindowLongPtrW(hwnd, 12345), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  DestroyWindow(hwnd);
  // Properties go with the window.
  EXPECT_EQ(GetPropW(hwnd, L"VantorixTool"), nullptr);
}

TEST_F(WindowTest, ShowCommandsSetVisibleIconicAndZoomed) {
  // The machine's screen is set to 1280 by 1024, which the maximized case fills.
  WriteMachineJson(R"({"screen": [1280, 1024]})");
  HWND hwnd = MakeWindow(L"s", WS_POPUP, nullptr, RECT{100, 100, 300, 200});
  ASSERT_NE(hwnd, nullptr);
  struct Case {
    int command;
    // wasVisible is ShowWindow's result: whether the window was visible before the command.
    bool wasVisible;
    bool visible, iconic, zoomed;
    RECT rect;
  };
  const RECT normal{100, 100, 300, 200};
  const RECT full{0, 0, 1280, 1024};
  // Hiding a maximized window keeps it zoomed at full size; SW_SHOWNORMAL then restores the normal
  // rectangle.
  const Case cases[] = {
      {SW_SHOW, false, true, false, false, normal},
      {SW_MINIMIZE, true, true, true, false, normal},
      {SW_RESTORE, true, true, false, false, normal},
      {SW_SHOWMAXIMIZED, true, true, false, true, full},
      {SW_HIDE, true, false, false, true, full},
      {SW_SHOWNORMAL, false, true, false, false, normal},
      {SW_HIDE, true, false, false, false, normal},
      {SW_SHOWMINNOACTIVE, false, true, true, false, normal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(ShowWindow(hwnd, c.command) != FALSE, c.wasVisible);
    EXPECT_EQ(IsWindowVisible(hwnd) != FALSE, c.visible);
    EXPECT_EQ(IsIconic(hwnd) != FALSE, c.iconic);
    EXPECT_EQ(IsZoomed(hwnd) != FALSE, c.zoomed);
    RECT r;
    ASSERT_TRUE(GetWindowRect(hwnd, &r));
    EXPECT_EQ(r.left, c.rect.left);
    EXPECT_EQ(r.right, c.rect.right);
    EXPECT_EQ(r.bottom, c.rect.bottom);
  }
  // SetUp cleared the log before the window was made, so counting starts at creation: the minimize
  // gives the second WM_SIZE and the maximize the fourth.
  auto sizes = Recorder::Instance().Of(WM_SIZE, hwnd);
  ASSERT_GE(sizes.size(), 4u);
  EXPECT_EQ(sizes[1].wParam, static_cast<WPARAM>(SIZE_MINIMIZED));
  EXPECT_EQ(sizes[3].wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
  EXPECT_EQ(sizes[3].lParam, MAKELPARAM(1280, 1024));

  // A child is visible only with its parent.
  HWND child = MakeWindow(L"c", WS_CHILD | WS_VISIBLE, hwnd, RECT{1, 1, 2, 2});
  ShowWindow(hwnd, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(child));
  ShowWindow(hwnd, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(child));

  // EnableWindow returns whether the window was disabled before: FALSE here, nonzero when
  // re-enabling.
  EXPECT_EQ(EnableWindow(hwnd, FALSE), FALSE);
  EXPECT_FALSE(IsWindowEnabled(hwnd));
  EXPECT_NE(EnableWindow(hwnd, TRUE), FALSE);
  auto enables = Recorder::Instance().Of(WM_ENABLE, hwnd);
  ASSERT_EQ(enables.size(), 2u);
  // The first WM_ENABLE, from disabling, carries wParam 0.
  EXPECT_EQ(enables[0].wParam, 0u);
  DestroyWindow(hwnd);
}

TEST_F(WindowTest, GeometryOfTopLevelAndChildWindows) {
  HWND top = MakeWindow(L"g", WS_POPUP, nullptr, RECT{100, 50, 500, 350});
  HWND child = MakeWindow(L"c", WS_CHILD, top, RECT{10, 20, 60, 40});
  ASSERT_TRUE(top && child);
  RECT r;
  ASSERT_TRUE(GetClientRect(top, &r));
  // A borderless WS_POPUP's client area equals its size: 500-100 by 350-50 gives 400 by 300.
  EXPECT_EQ(r.right, 400);
  EXPECT_EQ(r.bottom, 300);
  ASSERT_TRUE(GetWindowRect(child, &r));
  // A child's window rectangle is in screen coordinates: parent origin 100,50 plus offset 10,20
  // gives 110,70.
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 70);
  POINT p{115, 75};
  ASSERT_TRUE(ScreenToClient(child, &p));
  // 115-110 and 75-70 give 5,5; converting that from the parent's client area adds 100,50, giving
  // 105,55.
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 5);
  ASSERT_TRUE(ClientToScreen(top, &p));
  EXPECT_EQ(p.x, 105);
  EXPECT_EQ(p.y, 55);
  EXPECT_EQ(GetParent(child), top);
  EXPECT_TRUE(IsChild(top, child));
  EXPECT_EQ(GetAncestor(child, GA_ROOT), top);
  EXPECT_EQ(GetWindow(top, GW_CHILD), child);

  Recorder::Instance().Clear();
  ASSERT_TRUE(SetWindowPos(top, nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER));
  ASSERT_TRUE(MoveWindow(top, 7, 8, 640, 480, TRUE));
  // The resize without moving sends only WM_SIZE, and the move at unchanged size only WM_MOVE.
  EXPECT_EQ(Recorder::Instance().Sequence(top, {WM_PAINT}),
            (std::vector<UINT>{WM_SIZE, WM_MOVE}));
  EXPECT_EQ(Recorder::Instance().Of(WM_MOVE)[0].lParam, MAKELPARAM(7, 8));
  ASSERT_TRUE(GetWindowRect(child, &r));
  // The child keeps its offset within the parent: 7 plus 10 gives 17.
  EXPECT_EQ(r.left, 17);
  DestroyWindow(top);
}

TEST_F(WindowTest, TopLevelZOrderWalkTopmostAndForeground) {
  HWND a = MakeWindow(L"a");
  HWND b = MakeWindow(L"b");
  HWND c = MakeWindow(L"c");
  auto walk = [] {
    std::vector<HWND> order;
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
      order.push_back(w);
    }
    return order;
  };
  // New windows go on top.
  EXPECT_EQ(walk(), (std::vector<HWND>{c, b, a}));
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // a jumps from the bottom to the top; the others keep their order.
  EXPECT_EQ(walk(), (std::vector<HWND>{a, c, b}));
  SetWindowPos(b, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(walk(), (std::vector<HWND>{b, a, c}));  // a topmost window stays above
  EXPECT_TRUE(GetWindowLongPtrW(b, GWL_EXSTYLE) & WS_EX_TOPMOST);
  SetWindowPos(b, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(walk(), (std::vector<HWND>{b, a, c}));  // the top of the others
  SetWindowPos(c, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(walk(), (std::vector<HWND>{b, a, c}));  // not topmost: no move
  SetWindowPos(b, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // HWND_BOTTOM moves b below the others, and GW_HWNDLAST finds it there.
  EXPECT_EQ(walk(), (std::vector<HWND>{a, c, b}));
  EXPECT_EQ(GetWindow(c, GW_HWNDPREV), a);
  EXPECT_EQ(GetWindow(c, GW_HWNDLAST), b);

  ASSERT_TRUE(SetForegroundWindow(c));
  EXPECT_EQ(GetForegroundWindow(), c);
  // Becoming foreground also raises c to the top of the Z order.
  EXPECT_EQ(walk().front(), c);
  ShowWindow(b, SW_SHOW);  // showing activates
  EXPECT_EQ(GetForegroundWindow(), b);
  EXPECT_EQ(walk().front(), b);

  std::vector<HWND> enumerated;
  EnumWindows(
      [](HWND w, LPARAM out) {
        reinterpret_cast<std::vector<HWND>*>(out)->push_back(w);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&enumerated));
  // EnumWindows visits the top-level windows in the same order as the GW_HWNDNEXT walk.
  EXPECT_EQ(enumerated, walk());
  DestroyWindow(b);
  EXPECT_EQ(walk(), (std::vector<HWND>{c, a}));
  // Destroying the foreground window leaves no foreground window, even with c and a alive.
  EXPECT_EQ(GetForegroundWindow(), nullptr);
  DestroyWindow(a);
  DestroyWindow(c);
  // With all three gone, the desktop has no top-level children.
  EXPECT_EQ(GetWindow(GetDesktopWindow(), GW_CHILD), nullptr);
}

TEST_F(WindowTest, FocusCaptureAndScreenMetrics) {
  HWND a = MakeWindow(L"a");
  HWND b = MakeWindow(L"b");
  // SetFocus returns the window that had focus before: none at first, then a.
  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(SetFocus(b), a);
  EXPECT_EQ(GetFocus(), b);
  auto kill = Recorder::Instance().Of(WM_KILLFOCUS, a);
  ASSERT_EQ(kill.size(), 1u);
  // WM_KILLFOCUS's wParam names the window that gets the focus.
  EXPECT_EQ(kill[0].wParam, reinterpret_cast<WPARAM>(b));
  SetCapture(a);
  EXPECT_EQ(GetCapture(), a);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  // Releasing capture sends WM_CAPTURECHANGED once to the window that loses it.
  EXPECT_EQ(Recorder::Instance().Of(WM_CAPTURECHANGED, a).size(), 1u);
  DestroyWindow(b);
  // Destroying the focus window leaves no window focused.
  EXPECT_EQ(GetFocus(), nullptr);

  // A fresh machine reports a 1920 by 1080 screen; a rewritten machine JSON takes effect on the
  // next query.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  WriteMachineJson(R"({"screen": [1366, 768]})");
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1366);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  RECT work;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  // The work area spans the full new screen width.
  EXPECT_EQ(work.right, 1366);
  DestroyWindow(a);
}

}  // namespace
