#include "ui_x11_backend.h"

#include "host_text.h"
#include "ui_cairo_render.h"
#include "ui_manager.h"
#include "ui_trace.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo-xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace DuiLib {

namespace {

// Requests on a window that is going away, or focus on one a window
// manager has not shown yet, fail harmlessly; Xlib's default handler would
// end the process. (Not logged: the log is the program's own.)
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

Atom Intern(Display* display, const char* name) { return XInternAtom(display, name, False); }

// Top-level windows here have no system frame: tell the window manager to
// draw none (the "Motif" hints every window manager honours).
void RemoveDecorations(Display* display, Window xid) {
  struct {
    unsigned long flags, functions, decorations;
    long input_mode;
    unsigned long status;
  } hints = {2 /* decorations */, 0, 0, 0, 0};
  Atom atom = Intern(display, "_MOTIF_WM_HINTS");
  XChangeProperty(display, xid, atom, atom, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&hints), 5);
}

// Asks the window manager to keep the window where the program put it and
// at the size it has.
void SetSizeHints(Display* display, Window xid, const RECT& rc) {
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = USPosition | PPosition | USSize | PSize;
  hints->x = rc.left;
  hints->y = rc.top;
  hints->width = std::max<int>(1, rc.right - rc.left);
  hints->height = std::max<int>(1, rc.bottom - rc.top);
  XSetWMNormalHints(display, xid, hints);
  XFree(hints);
}

void SetTitle(Display* display, Window xid, const std::wstring& title) {
  std::string utf8 = win32::HostUtf8(title);
  XChangeProperty(display, xid, Intern(display, "_NET_WM_NAME"), Intern(display, "UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  // WM_NAME too, for tools that read only it (xdotool search --name).
  char* list[] = {&utf8[0]};
  XTextProperty name;
  if (Xutf8TextListToTextProperty(display, list, 1, XUTF8StringStyle, &name) == Success) {
    XSetWMName(display, xid, &name);
    XFree(name.value);
  }
}

// A _NET_WM_STATE change for a mapped window (the window manager's way).
void SendNetState(Display* display, Window root, Window xid, bool add, const char* state) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = xid;
  event.xclient.message_type = Intern(display, "_NET_WM_STATE");
  event.xclient.format = 32;
  event.xclient.data.l[0] = add ? 1 : 0;
  event.xclient.data.l[1] = static_cast<long>(Intern(display, state));
  event.xclient.data.l[3] = 1;
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

}  // namespace

std::shared_ptr<CX11Backend> CX11Backend::Open() {
  XInitThreads();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return nullptr;
  return std::shared_ptr<CX11Backend>(new CX11Backend(display));
}

CX11Backend::CX11Backend(Display* display) : display_(display) {
  XSetErrorHandler(&IgnoreXError);
  screen_ = DefaultScreen(display_);
  root_ = RootWindow(display_, screen_);
  // A window manager announces itself on the root window.
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display_, root_, Intern(display_, "_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW,
                         &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    has_window_manager_ = count == 1;
    XFree(data);
  }
  LoadFontConfiguration();
  win32::SetWindowHost(this);
}

CX11Backend::~CX11Backend() {
  // At process exit the threads' queues may be gone already: the waits are
  // left alone here (see LeaveThreadWait).
  win32::SetWindowHost(nullptr);
  for (auto& entry : images_) cairo_surface_destroy(entry.second);
  for (auto& entry : windows_) XDestroyWindow(display_, entry.second.xid);
  XCloseDisplay(display_);
}

int CX11Backend::PollFd() { return ConnectionNumber(display_); }

void CX11Backend::JoinThreadWait() {
  DWORD thread = ::GetCurrentThreadId();
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!threads_.insert(thread).second) return;
  }
  win32::AddMessageSource(this);
}

void CX11Backend::LeaveThreadWait() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (threads_.erase(::GetCurrentThreadId()) == 0) return;
  }
  win32::RemoveMessageSource(this);
}

void CX11Backend::AttachWindow(CPaintManagerUI* manager) {
  HWND hwnd = manager->GetPaintWindow();
  if (hwnd == nullptr || (::GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) != 0) return;
  JoinThreadWait();
  RECT rc = {0, 0, 0, 0};
  ::GetWindowRect(hwnd, &rc);
  XSetWindowAttributes attrs = {};
  attrs.background_pixmap = None;  // every pixel is painted; no flash of a background
  attrs.bit_gravity = NorthWestGravity;
  attrs.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask |
                     KeyReleaseMask | EnterWindowMask | LeaveWindowMask | StructureNotifyMask | FocusChangeMask |
                     PropertyChangeMask;
  Window xid = XCreateWindow(display_, root_, rc.left, rc.top, std::max<int>(1, rc.right - rc.left),
                             std::max<int>(1, rc.bottom - rc.top), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixmap | CWBitGravity | CWEventMask, &attrs);
  RemoveDecorations(display_, xid);
  SetSizeHints(display_, xid, rc);
  Atom protocols = Intern(display_, "WM_DELETE_WINDOW");
  XSetWMProtocols(display_, xid, &protocols, 1);
  long pid = static_cast<long>(getpid());
  XChangeProperty(display_, xid, Intern(display_, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XClassHint* cls = XAllocClassHint();
  std::string name = "ravlo";
  cls->res_name = &name[0];
  cls->res_class = &name[0];
  XSetClassHint(display_, xid, cls);
  XFree(cls);
  {
    std::lock_guard<std::mutex> hold(lock_);
    Surface& surface = windows_[hwnd];
    surface.hwnd = hwnd;
    surface.manager = manager;
    surface.xid = xid;
    surface.rect = rc;
  }
  XFlush(display_);
  WindowChanged(hwnd);
}

void CX11Backend::DetachWindow(CPaintManagerUI* manager) {
  Window xid = 0;
  {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
      if (it->second.manager == manager) {
        xid = it->second.xid;
        if (drag_.hwnd == it->first) drag_ = Drag();
        windows_.erase(it);
        break;
      }
    }
    for (auto it = images_.begin(); it != images_.end();) {
      if (it->first.first == manager) {
        cairo_surface_destroy(it->second);
        it = images_.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (xid != 0) {
    XDestroyWindow(display_, xid);
    XFlush(display_);
  }
}

unsigned long CX11Backend::XWindowOf(HWND hwnd) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = windows_.find(hwnd);
  return it != windows_.end() ? it->second.xid : 0;
}

RECT CX11Backend::LastPaintArea(HWND hwnd) {
  std::lock_guard<std::mutex> hold(lock_);
  auto it = windows_.find(hwnd);
  return it != windows_.end() ? it->second.painted : RECT{0, 0, 0, 0};
}

HWND CX11Backend::WindowOfX(unsigned long xid) {
  std::lock_guard<std::mutex> hold(lock_);
  for (auto& entry : windows_) {
    if (entry.second.xid == xid) return entry.first;
  }
  return nullptr;
}

cairo_surface_t* CX11Backend::Image(CPaintManagerUI* manager, const CDuiString& file) {
  auto key = std::make_pair(manager, file.str());
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = images_.find(key);
    if (it != images_.end()) return it->second;
  }
  // The manager logs a missing image once; a broken one is logged here.
  const std::string* bytes = manager->GetImageData(file);
  cairo_surface_t* image = bytes != nullptr ? DecodePngImage(*bytes) : nullptr;
  if (bytes != nullptr && image == nullptr) {
    DebugTrace("skin image %s is not a PNG image", win32::HostUtf8(file.str()).c_str());
  }
  std::lock_guard<std::mutex> hold(lock_);
  auto inserted = images_.emplace(key, image);
  if (!inserted.second && image != nullptr) cairo_surface_destroy(image);
  return inserted.first->second;
}

void CX11Backend::PaintWindow(CPaintManagerUI* manager, const RECT& dirty) {
  HWND hwnd = manager->GetPaintWindow();
  Window xid = XWindowOf(hwnd);
  if (xid == 0) {
    CNullRender render;
    manager->Paint(render);
    return;
  }
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(hwnd, &client);
  if (client.right <= 0 || client.bottom <= 0) return;
  // Only what changed is painted.
  RECT area = dirty;
  if (area.right <= area.left || area.bottom <= area.top) area = client;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = windows_.find(hwnd);
    if (it != windows_.end()) it->second.painted = area;
  }
  cairo_surface_t* target = cairo_xlib_surface_create(display_, xid, DefaultVisual(display_, screen_),
                                                      client.right, client.bottom);
  cairo_t* cr = cairo_create(target);
  cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
  cairo_clip(cr);
  // Drawn off screen first, then shown at once: no flicker.
  cairo_push_group(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  {
    CCairoRender render(cr, [this, manager](const CDuiString& file) { return Image(manager, file); });
    manager->Paint(render);
  }
  cairo_pop_group_to_source(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(target);
  cairo_surface_destroy(target);
  XFlush(display_);
}

SIZE CX11Backend::MeasureText(const CDuiString& text, const TFontInfoUI* font, int width, UINT style) {
  return MeasureTextWithPango(text, font, width, style);
}

void CX11Backend::SetWindowIcon(HWND hwnd, const std::string& png) {
  Window xid = XWindowOf(hwnd);
  cairo_surface_t* image = DecodePngImage(png);
  if (xid == 0 || image == nullptr) {
    if (image != nullptr) cairo_surface_destroy(image);
    return;
  }
  // _NET_WM_ICON: width, height, then ARGB pixels (not premultiplied), one
  // long each.
  cairo_surface_flush(image);
  int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  std::vector<unsigned long> icon;
  icon.reserve(2 + static_cast<size_t>(w) * h);
  icon.push_back(static_cast<unsigned long>(w));
  icon.push_back(static_cast<unsigned long>(h));
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      uint32_t p = row[x];
      uint32_t a = p >> 24;
      auto un = [a](uint32_t c) { return a == 0 ? 0u : std::min(255u, c * 255u / a); };
      icon.push_back((a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF));
    }
  }
  cairo_surface_destroy(image);
  XChangeProperty(display_, xid, Intern(display_, "_NET_WM_ICON"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(icon.data()), static_cast<int>(icon.size()));
  XFlush(display_);
}

void CX11Backend::WindowChanged(HWND hwnd) {
  Surface before;
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = windows_.find(hwnd);
    if (it == windows_.end()) return;
    before = it->second;
  }
  if (!::IsWindow(hwnd)) return;  // DetachWindow takes the X window away
  RECT rc = {0, 0, 0, 0};
  ::GetWindowRect(hwnd, &rc);
  bool visible = ::IsWindowVisible(hwnd) && !::IsIconic(hwnd);
  bool topmost = (::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  int length = ::GetWindowTextLengthW(hwnd);
  std::wstring title(static_cast<size_t>(length) + 1, L'\0');
  ::GetWindowTextW(hwnd, &title[0], length + 1);
  title.resize(static_cast<size_t>(length));

  Window xid = before.xid;
  bool moved = rc.left != before.rect.left || rc.top != before.rect.top;
  bool resized = rc.right - rc.left != before.rect.right - before.rect.left ||
                 rc.bottom - rc.top != before.rect.bottom - before.rect.top;
  if (moved || resized) {
    SetSizeHints(display_, xid, rc);
    XMoveResizeWindow(display_, xid, rc.left, rc.top, std::max<int>(1, rc.right - rc.left),
                      std::max<int>(1, rc.bottom - rc.top));
  }
  if (title != before.title) SetTitle(display_, xid, title);
  if (topmost != before.topmost) {
    // A window manager changes the state of a shown window on request;
    // otherwise the property is the window's own.
    if (before.mapped && has_window_manager_) {
      SendNetState(display_, root_, xid, topmost, "_NET_WM_STATE_ABOVE");
    } else if (topmost) {
      Atom above = Intern(display_, "_NET_WM_STATE_ABOVE");
      XChangeProperty(display_, xid, Intern(display_, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&above), 1);
    } else {
      XDeleteProperty(display_, xid, Intern(display_, "_NET_WM_STATE"));
    }
  }
  if (visible && !before.mapped) {
    XMapRaised(display_, xid);
  } else if (!visible && before.mapped) {
    // A minimised window leaves the screen; a window manager keeps it as
    // an icon.
    if (::IsIconic(hwnd) && has_window_manager_) {
      XIconifyWindow(display_, xid, screen_);
    } else {
      XUnmapWindow(display_, xid);
    }
  }
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = windows_.find(hwnd);
    if (it != windows_.end()) {
      it->second.rect = rc;
      it->second.mapped = visible;
      it->second.topmost = topmost;
      it->second.title = title;
    }
  }
  XFlush(display_);
  if (visible && !before.mapped) StackingChanged();
}

void CX11Backend::StackingChanged() {
  // This process's shown windows in the machine's Z order, top first.
  std::vector<Window> order;
  Window focus = 0;
  HWND foreground = ::GetForegroundWindow();
  bool ours_on_top = false;
  bool first = true;
  for (HWND hwnd = ::GetWindow(::GetDesktopWindow(), GW_CHILD); hwnd != nullptr;
       hwnd = ::GetWindow(hwnd, GW_HWNDNEXT)) {
    bool visible = ::IsWindowVisible(hwnd) != FALSE;
    std::lock_guard<std::mutex> hold(lock_);
    auto it = windows_.find(hwnd);
    if (it != windows_.end() && it->second.mapped) {
      order.push_back(it->second.xid);
      if (first) ours_on_top = true;
      if (hwnd == foreground) focus = it->second.xid;
    }
    if (visible) first = false;
  }
  if (order.empty()) return;
  if (ours_on_top) XRaiseWindow(display_, order.front());
  if (order.size() > 1) XRestackWindows(display_, order.data(), static_cast<int>(order.size()));
  if (focus != 0) {
    if (has_window_manager_) {
      XEvent event = {};
      event.xclient.type = ClientMessage;
      event.xclient.window = focus;
      event.xclient.message_type = Intern(display_, "_NET_ACTIVE_WINDOW");
      event.xclient.format = 32;
      event.xclient.data.l[0] = 2;  // asked by a pager: the request is honoured
      XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
      // No window manager: the keyboard goes where the foreground is.
      XSetInputFocus(display_, focus, RevertToPointerRoot, CurrentTime);
    }
  }
  XFlush(display_);
}

bool CX11Backend::ScreenSize(int* width, int* height) {
  *width = DisplayWidth(display_, screen_);
  *height = DisplayHeight(display_, screen_);
  return true;
}

void CX11Backend::Sync() {
  XSync(display_, False);
  Dispatch();
}

void CX11Backend::Dispatch() {
  // Xlib keeps events it has read in its own buffer: take them all, not
  // only what poll() saw on the descriptor.
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    HandleEvent(event);
  }
  XFlush(display_);
}

}  // namespace DuiLib
