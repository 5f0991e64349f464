// X events of the backend's windows turned into Windows messages: pointer
// moves, buttons, the wheel, keys and leaving the window, posted with their
// screen point (MSG.pt, GetMessagePos); exposure asks for painting; a press
// where the window answers HTCAPTION drags the window, as Windows does. A
// disabled window (the owner of a modal one) takes no input (a press on it
// brings the modal window forward). The window
// manager's close request is the system menu's Close: WM_SYSCOMMAND with
// SC_CLOSE, which a disabled window never gets.
#include "ui_x11_backend.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>

namespace DuiLib {

namespace {

const unsigned long kDoubleClickMs = 500;
const int kDoubleClickDistance = 4;

// The Windows virtual key of an X key symbol (0: none).
int VirtualKey(KeySym sym) {
  switch (sym) {
    case XK_BackSpace: return VK_BACK;
    case XK_Tab: return VK_TAB;
    case XK_Return:
    case XK_KP_Enter: return VK_RETURN;
    case XK_Escape: return VK_ESCAPE;
    case XK_Shift_L:
    case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R: return VK_MENU;
    case XK_Prior: return VK_PRIOR;
    case XK_Next: return VK_NEXT;
    case XK_End:
    case XK_KP_End: return VK_END;
    case XK_Home:
    case XK_KP_Home: return VK_HOME;
    case XK_Left:
    case XK_KP_Left: return VK_LEFT;
    case XK_Up:
    case XK_KP_Up: return VK_UP;
    case XK_Right:
    case XK_KP_Right: return VK_RIGHT;
    case XK_Down:
    case XK_KP_Down: return VK_DOWN;
    case XK_Insert: return VK_INSERT;
    case XK_Delete:
    case XK_KP_Delete: return VK_DELETE;
    case XK_space: return VK_SPACE;
    default: break;
  }
  if (sym >= XK_F1 && sym <= XK_F12) return static_cast<int>(VK_F1 + (sym - XK_F1));
  if (sym >= XK_0 && sym <= XK_9) return static_cast<int>(sym);
  if (sym >= XK_a && sym <= XK_z) return static_cast<int>(sym - XK_a + 'A');
  if (sym >= XK_A && sym <= XK_Z) return static_cast<int>(sym);
  return 0;
}

// The character a key symbol types (0: none). Latin-1 symbols are their
// code points; 0x01000000 + n is code point n.
wchar_t CharacterOf(KeySym sym) {
  if (sym == XK_BackSpace) return L'\b';
  if (sym == XK_Return || sym == XK_KP_Enter) return L'\r';
  if (sym == XK_Escape) return 0x1B;
  if (sym == XK_Tab) return L'\t';
  if ((sym >= 0x20 && sym <= 0x7E) || (sym >= 0xA0 && sym <= 0xFF)) return static_cast<wchar_t>(sym);
  if ((sym & 0xFF000000) == 0x01000000) return static_cast<wchar_t>(sym & 0x00FFFFFF);
  return 0;
}

// Windows makes double clicks only for classes with CS_DBLCLKS.
bool WantsDoubleClicks(HWND hwnd) {
  wchar_t name[256];
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  return ::GetClassNameW(hwnd, name, 256) > 0 && ::GetClassInfoExW(nullptr, name, &wc) && (wc.style & CS_DBLCLKS) != 0;
}

WPARAM MouseKeys(unsigned int state) {
  WPARAM keys = 0;
  if (state & Button1Mask) keys |= MK_LBUTTON;
  if (state & Button3Mask) keys |= MK_RBUTTON;
  if (state & ShiftMask) keys |= MK_SHIFT;
  if (state & ControlMask) keys |= MK_CONTROL;
  return keys;
}

}  // namespace

void CX11Backend::HandleEvent(XEvent& event) {
  HWND hwnd = WindowOfX(event.xany.window);
  if (hwnd == nullptr || !::IsWindow(hwnd)) return;
  switch (event.type) {
    case Expose: {
      RECT rc = {event.xexpose.x, event.xexpose.y, event.xexpose.x + event.xexpose.width,
                 event.xexpose.y + event.xexpose.height};
      ::InvalidateRect(hwnd, &rc, FALSE);
      return;
    }
    case ClientMessage:
      if (event.xclient.message_type == XInternAtom(display_, "WM_PROTOCOLS", False) &&
          static_cast<Atom>(event.xclient.data.l[0]) == XInternAtom(display_, "WM_DELETE_WINDOW", False) &&
          ::IsWindowEnabled(hwnd)) {
        ::PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      }
      return;
    case MotionNotify:
    case ButtonPress:
    case ButtonRelease:
    case LeaveNotify:
      HandlePointer(hwnd, event);
      return;
    case KeyPress:
    case KeyRelease:
      HandleKey(hwnd, event);
      return;
    case MapNotify:
    case UnmapNotify:
    case PropertyNotify:
      FollowWindowManager(hwnd, event);
      return;
    default:
      return;
  }
}

void CX11Backend::HandlePointer(HWND hwnd, XEvent& event) {
  RECT rc = {0, 0, 0, 0};
  ::GetWindowRect(hwnd, &rc);
  // The window's own rectangle gives screen points, so they agree with
  // GetWindowRect and ScreenToClient whatever a window manager did.
  int x = event.type == LeaveNotify ? event.xcrossing.x : event.xbutton.x;
  int y = event.type == LeaveNotify ? event.xcrossing.y : event.xbutton.y;
  POINT screen = {rc.left + x, rc.top + y};
  LPARAM client = MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));

  Drag drag;
  {
    std::lock_guard<std::mutex> hold(lock_);
    drag = drag_;
  }
  if (drag.hwnd == hwnd && (event.type == MotionNotify || event.type == ButtonRelease)) {
    // The caption drag follows the pointer until the button comes up.
    int root_x = event.xbutton.x_root, root_y = event.xbutton.y_root;
    ::SetWindowPos(hwnd, nullptr, drag.start.left + root_x - drag.root_x, drag.start.top + root_y - drag.root_y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (event.type == ButtonRelease && event.xbutton.button == Button1) {
      std::lock_guard<std::mutex> hold(lock_);
      drag_ = Drag();
    }
    return;
  }
  if (!::IsWindowEnabled(hwnd)) {
    // A modal window's owner takes no input; a press on it brings the
    // modal window forward, as on Windows.
    if (event.type == ButtonPress && event.xbutton.button == Button1) {
      HWND popup = ::GetWindow(hwnd, GW_ENABLEDPOPUP);
      if (popup != nullptr && popup != hwnd) ::SetForegroundWindow(popup);
    }
    return;
  }

  switch (event.type) {
    case MotionNotify:
      win32::PostInputMessage(hwnd, WM_MOUSEMOVE, MouseKeys(event.xmotion.state), client, screen);
      return;
    case LeaveNotify:
      if (event.xcrossing.mode == NotifyNormal) win32::PostInputMessage(hwnd, WM_MOUSELEAVE, 0, 0, screen);
      return;
    case ButtonPress: {
      unsigned int button = event.xbutton.button;
      if (button == Button4 || button == Button5) {
        short delta = button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
        win32::PostInputMessage(hwnd, WM_MOUSEWHEEL,
                                MAKEWPARAM(static_cast<WORD>(MouseKeys(event.xbutton.state)), static_cast<WORD>(delta)),
                                MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)), screen);
        return;
      }
      if (button != Button1) return;
      if (::GetForegroundWindow() != hwnd) ::SetForegroundWindow(hwnd);
      LRESULT hit = ::SendMessageW(hwnd, WM_NCHITTEST, 0,
                                   MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)));
      if (hit == HTCAPTION) {
        std::lock_guard<std::mutex> hold(lock_);
        drag_.hwnd = hwnd;
        drag_.root_x = event.xbutton.x_root;
        drag_.root_y = event.xbutton.y_root;
        drag_.start = rc;
        return;
      }
      if (hit != HTCLIENT) return;
      UINT message = WM_LBUTTONDOWN;
      {
        std::lock_guard<std::mutex> hold(lock_);
        bool again = last_click_hwnd_ == hwnd && event.xbutton.time - last_click_time_ <= kDoubleClickMs &&
                     std::abs(x - last_click_x_) <= kDoubleClickDistance &&
                     std::abs(y - last_click_y_) <= kDoubleClickDistance;
        if (again && WantsDoubleClicks(hwnd)) {
          message = WM_LBUTTONDBLCLK;
          last_click_hwnd_ = nullptr;
        } else {
          last_click_hwnd_ = hwnd;
          last_click_time_ = event.xbutton.time;
          last_click_x_ = x;
          last_click_y_ = y;
        }
      }
      win32::PostInputMessage(hwnd, message, MouseKeys(event.xbutton.state) | MK_LBUTTON, client, screen);
      return;
    }
    case ButtonRelease:
      if (event.xbutton.button == Button1) {
        win32::PostInputMessage(hwnd, WM_LBUTTONUP, MouseKeys(event.xbutton.state) & ~static_cast<WPARAM>(MK_LBUTTON),
                                client, screen);
      }
      return;
    default:
      return;
  }
}

void CX11Backend::HandleKey(HWND hwnd, XEvent& event) {
  char text[16];
  KeySym sym = 0;
  XLookupString(&event.xkey, text, sizeof text, &sym, nullptr);
  int vk = VirtualKey(sym);
  bool down = event.type == KeyPress;
  if (vk != 0) win32::SetKeyPressed(vk, down);
  if (!::IsWindowEnabled(hwnd)) return;
  RECT rc = {0, 0, 0, 0};
  ::GetWindowRect(hwnd, &rc);
  POINT screen = {rc.left + event.xkey.x, rc.top + event.xkey.y};
  // With Alt held (and not Ctrl) keys are system keys, as on Windows:
  // WM_SYSKEYDOWN / WM_SYSKEYUP with the context bit, and no character.
  bool alt = ((event.xkey.state & Mod1Mask) != 0 || vk == VK_MENU) && (event.xkey.state & ControlMask) == 0;
  LPARAM context = alt ? static_cast<LPARAM>(1) << 29 : 0;
  if (!down) {
    const LPARAM up = static_cast<LPARAM>(0xC0000001);  // previous state down, transition up
    if (vk != 0) win32::PostInputMessage(hwnd, alt ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(vk), up | context, screen);
    return;
  }
  if (vk != 0) win32::PostInputMessage(hwnd, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(vk), 1 | context, screen);
  if (alt) return;
  // Text input without an input method: the key's own character.
  wchar_t ch = (event.xkey.state & ControlMask) != 0 ? 0 : CharacterOf(sym);
  if (ch != 0) win32::PostInputMessage(hwnd, WM_CHAR, static_cast<WPARAM>(ch), 1, screen);
}

}  // namespace DuiLib
