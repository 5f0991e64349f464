// The display backend: every window of the framework is an X11 window
// (Xlib), painted with cairo and pango; pointer, wheel and keys from X become
// the same Windows messages the headless mode uses. The X connection joins
// the message wait of every thread with windows (message_source.h), and the
// Win32 layer tells the backend when a window's state or the Z order
// changes (window_host.h), so ShowWindow, SetWindowPos, SetForegroundWindow
// ... act on the X windows, also when another process asked.
#pragma once

#include "ui_backend.h"

#include <message_source.h>
#include <window_host.h>

#include <cairo.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

typedef struct _XDisplay Display;
union _XEvent;

namespace DuiLib {

class CX11Backend : public IUIBackend, public win32::MessageSource, public win32::WindowHost {
 public:
  // Connects to the display named by DISPLAY; null when that fails.
  static std::shared_ptr<CX11Backend> Open();
  ~CX11Backend() override;
  CX11Backend(const CX11Backend&) = delete;
  CX11Backend& operator=(const CX11Backend&) = delete;

  // IUIBackend
  void AttachWindow(CPaintManagerUI* manager) override;
  void DetachWindow(CPaintManagerUI* manager) override;
  void PaintWindow(CPaintManagerUI* manager, const RECT& dirty) override;
  SIZE MeasureText(const CDuiString& text, const TFontInfoUI* font, int width, UINT style) override;
  void SetWindowIcon(HWND hwnd, const std::string& png) override;
  bool IsDisplay() const override { return true; }

  // MessageSource
  int PollFd() override;
  void Dispatch() override;

  // WindowHost
  void WindowChanged(HWND hwnd) override;
  void StackingChanged() override;
  bool ScreenSize(int* width, int* height) override;

  // The X window of a framework window (0 when it has none).
  unsigned long XWindowOf(HWND hwnd);
  Display* GetDisplay() const { return display_; }
  // The area the last paint pass of the window covered (empty: none yet).
  RECT LastPaintArea(HWND hwnd);
  // Takes the X connection out of the calling thread's message wait, for a
  // backend that is replaced while its threads go on (tests).
  void LeaveThreadWait();
  // Waits until the X server has handled every request (ours and, when
  // they came first, other clients'), then turns the events into messages.
  void Sync();

 private:
  struct Surface {
    HWND hwnd = nullptr;
    CPaintManagerUI* manager = nullptr;
    unsigned long xid = 0;
    RECT rect = {0, 0, 0, 0};  // as last applied to X
    RECT painted = {0, 0, 0, 0};  // the last paint pass's area
    bool mapped = false;  // as last asked of X
    bool viewable = false;  // mapped on the X server, as its Map/Unmap events tell
    bool topmost = false;
    std::wstring title;
  };
  // A caption drag in progress (HTCAPTION under a pressed left button).
  struct Drag {
    HWND hwnd = nullptr;
    int root_x = 0, root_y = 0;
    RECT start = {0, 0, 0, 0};
  };

  explicit CX11Backend(Display* display);
  void HandleEvent(_XEvent& event);
  void HandlePointer(HWND hwnd, _XEvent& event);
  void HandleKey(HWND hwnd, _XEvent& event);
  // A window manager's iconify or de-iconify becomes the window's show state.
  void FollowWindowManager(HWND hwnd, _XEvent& event);
  void SetSurfaceMapped(HWND hwnd, bool mapped);
  HWND WindowOfX(unsigned long xid);
  cairo_surface_t* Image(CPaintManagerUI* manager, const CDuiString& file);
  void JoinThreadWait();

  Display* display_ = nullptr;
  int screen_ = 0;
  unsigned long root_ = 0;
  bool has_window_manager_ = false;
  std::mutex lock_;  // guards everything below
  std::map<HWND, Surface> windows_;
  std::map<std::pair<CPaintManagerUI*, std::wstring>, cairo_surface_t*> images_;
  std::set<DWORD> threads_;  // threads whose message wait polls the X connection
  Drag drag_;
  HWND last_click_hwnd_ = nullptr;
  unsigned long last_click_time_ = 0;
  int last_click_x_ = 0, last_click_y_ = 0;
};

}  // namespace DuiLib
