#include "window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <errno.h>
#include <poll.h>
#include <unistd.h>

namespace drawtest {

namespace {

// Requests on windows that have gone fail harmlessly.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

}  // namespace

TinyWindowManager::TinyWindowManager(const std::string& display) {
  XInitThreads();
  display_ = XOpenDisplay(display.c_str());
  if (display_ == nullptr || pipe(stop_) != 0) return;
  XSetErrorHandler(&IgnoreErrors);
  root_ = DefaultRootWindow(display_);
  wm_state_ = XInternAtom(display_, "WM_STATE", False);
  change_state_ = XInternAtom(display_, "WM_CHANGE_STATE", False);
  XSelectInput(display_, root_, SubstructureRedirectMask | SubstructureNotifyMask);
  check_ = XCreateSimpleWindow(display_, root_, -10, -10, 1, 1, 0, 0, 0);
  Atom supporting = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  for (Window w : {root_, check_}) {
    XChangeProperty(display_, w, supporting, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&check_),
                    1);
  }
  XSync(display_, False);
  thread_ = std::thread([this] { Loop(); });
}

TinyWindowManager::~TinyWindowManager() {
  if (thread_.joinable()) {
    char c = 0;
    (void)!write(stop_[1], &c, 1);
    thread_.join();
  }
  if (stop_[0] >= 0) {
    close(stop_[0]);
    close(stop_[1]);
  }
  if (display_ != nullptr) XCloseDisplay(display_);
}

void TinyWindowManager::Iconify(Window xid, bool stateFirst) {
  if (stateFirst) SetState(xid, IconicState);
  XUnmapWindow(display_, xid);
  if (!stateFirst) SetState(xid, IconicState);
  XFlush(display_);
}

void TinyWindowManager::Deiconify(Window xid) {
  XMapRaised(display_, xid);
  SetState(xid, NormalState);
  XFlush(display_);
}

void TinyWindowManager::SetState(Window xid, long state) {
  long data[2] = {state, static_cast<long>(None)};
  XChangeProperty(display_, xid, wm_state_, wm_state_, 32, PropModeReplace, reinterpret_cast<unsigned char*>(data), 2);
}

void TinyWindowManager::Loop() {
  for (;;) {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      Handle(event);
    }
    XFlush(display_);
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {stop_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) return;
  }
}

void TinyWindowManager::Handle(XEvent& event) {
  switch (event.type) {
    case MapRequest:
      SetState(event.xmaprequest.window, NormalState);
      XMapWindow(display_, event.xmaprequest.window);
      return;
    case ConfigureRequest: {
      const XConfigureRequestEvent& r = event.xconfigurerequest;
      XWindowChanges changes = {};
      changes.x = r.x;
      changes.y = r.y;
      changes.width = r.width;
      changes.height = r.height;
      changes.border_width = r.border_width;
      changes.sibling = r.above;
      changes.stack_mode = r.detail;
      XConfigureWindow(display_, r.window, static_cast<unsigned>(r.value_mask), &changes);
      return;
    }
    case ClientMessage:
      if (event.xclient.message_type == change_state_ && event.xclient.data.l[0] == IconicState) {
        ++change_requests_;
        Iconify(event.xclient.window, true);
      }
      return;
    default:
      return;
  }
}

}  // namespace drawtest
