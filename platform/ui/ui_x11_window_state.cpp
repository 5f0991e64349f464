// A window manager's iconify and de-iconify seen as the window's show
// state. Under ICCCM (4.1.3.1, 4.1.4) a window manager iconifies a window by
// setting its WM_STATE to IconicState and unmapping it, and de-iconifies it
// by mapping it again; the order of the two steps is its own. The window
// then goes through the system commands a click on Windows' minimise button
// or taskbar button sends (SC_MINIMIZE, SC_RESTORE), so it is minimised
// (IsIconic, WM_SIZE with SIZE_MINIMIZED) and restored as on Windows, and
// the machine's other processes see the new show state in the window store.
#include "ui_x11_backend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace DuiLib {

namespace {

// The state of WM_STATE (WithdrawnState, NormalState, IconicState), -1
// without the property.
long WindowManagerState(Display* display, Window xid) {
  Atom wmState = XInternAtom(display, "WM_STATE", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long state = -1;
  if (XGetWindowProperty(display, xid, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &data) ==
          Success &&
      data != nullptr) {
    if (type == wmState && format == 32 && count >= 1) state = reinterpret_cast<long*>(data)[0];
    XFree(data);
  }
  return state;
}

}  // namespace

void CX11Backend::FollowWindowManager(HWND hwnd, XEvent& event) {
  if (event.type == PropertyNotify && event.xproperty.atom != XInternAtom(display_, "WM_STATE", False)) return;
  bool viewable = false, shown = false;
  Window xid = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = windows_.find(hwnd);
    if (it == windows_.end()) return;
    if (event.type == MapNotify) it->second.viewable = true;
    if (event.type == UnmapNotify) it->second.viewable = false;
    viewable = it->second.viewable;
    shown = it->second.mapped;
    xid = it->second.xid;
  }
  if (!viewable) {
    // Taken off the screen while the program shows it: iconified, when
    // WM_STATE says so (a window manager may also unmap a window to
    // reparent it).
    if (!shown || !::IsWindowVisible(hwnd) || ::IsIconic(hwnd)) return;
    if (WindowManagerState(display_, xid) != IconicState) return;
    SetSurfaceMapped(hwnd, false);  // already off the screen: the minimise asks X for nothing
    ::PostMessageW(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (event.type == MapNotify && !shown && ::IsIconic(hwnd)) {
    // Mapped by the window manager while the program has it minimised.
    SetSurfaceMapped(hwnd, true);
    ::PostMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

void CX11Backend::SetSurfaceMapped(HWND hwnd, bool mapped) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = windows_.find(hwnd);
  if (it != windows_.end()) it->second.mapped = mapped;
}

}  // namespace DuiLib
