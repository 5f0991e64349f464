// The smallest window manager, for tests on a private X display: on its own
// connection and thread it maps what asks to be mapped (WM_STATE Normal),
// applies configure requests and iconifies a window that asks with
// WM_CHANGE_STATE (as XIconifyWindow does). Iconify() and Deiconify() stand
// for a person at the minimise button and at the taskbar. It announces
// itself on the root window the EWMH way (_NET_SUPPORTING_WM_CHECK).
#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <string>
#include <thread>

namespace drawtest {

class TinyWindowManager {
 public:
  // Manages the display named (":N"); Running() tells whether it could.
  explicit TinyWindowManager(const std::string& display);
  ~TinyWindowManager();
  TinyWindowManager(const TinyWindowManager&) = delete;
  TinyWindowManager& operator=(const TinyWindowManager&) = delete;

  bool Running() const { return thread_.joinable(); }
  // WM_CHANGE_STATE requests to iconify received so far.
  int ChangeStateRequests() const { return change_requests_.load(); }

  // Iconifies as ICCCM 4.1.4 has it: WM_STATE Iconic and the window
  // unmapped; stateFirst sets the property before the unmap, else after it
  // (window managers differ).
  void Iconify(Window xid, bool stateFirst = true);
  // Maps the window again, raised, with WM_STATE Normal.
  void Deiconify(Window xid);

 private:
  void SetState(Window xid, long state);
  void Loop();
  void Handle(XEvent& event);

  Display* display_ = nullptr;
  Window root_ = 0, check_ = 0;
  Atom wm_state_ = None, change_state_ = None;
  int stop_[2] = {-1, -1};
  std::atomic<int> change_requests_{0};
  std::thread thread_;
};

}  // namespace drawtest
