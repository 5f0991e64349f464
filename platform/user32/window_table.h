// The windows of this process: handles, classes and the state behind
// win32_window.h. Internal to the Win32 layer.
//
// One lock guards the table and every window's fields; it is never held
// while a window procedure runs. A queue's lock may be held when this one
// is taken, never the other way round.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "message_queue.h"
#include "win32_window.h"

namespace win32 {

struct WindowClass {
  std::wstring name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  HICON icon = nullptr;
  HICON smallIcon = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  ATOM atom = 0;
};

struct Window {
  HWND hwnd = nullptr;
  DWORD threadId = 0;
  std::shared_ptr<MessageQueue> queue;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  HWND parent = nullptr;  // WS_CHILD: the parent; otherwise the owner
  DWORD style = 0;        // WS_VISIBLE, WS_MINIMIZE, WS_MAXIMIZE, WS_DISABLED hold the state
  DWORD exStyle = 0;
  RECT rect{};            // child: parent's client coordinates; top-level: screen
  RECT restoreRect{};     // before minimise / maximise
  std::wstring title;
  std::vector<std::pair<std::wstring, HANDLE>> props;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  std::vector<HWND> children;  // top first
  bool created = false;        // WM_NCCREATE done
  bool destroying = false;
  bool dirty = false;          // has an invalid area (WM_PAINT due)
  RECT invalid{};
  bool erase = false;

  bool IsChild() const { return (style & WS_CHILD) != 0; }
  LONG Width() const { return rect.right - rect.left; }
  LONG Height() const { return rect.bottom - rect.top; }
};

std::mutex& WindowsLock();
// The window of this process behind a handle (lock held), or null.
Window* FindWindowLocked(HWND hwnd);
std::shared_ptr<Window> FindWindowShared(HWND hwnd);
// Windows of this process, in no order (lock held).
std::vector<Window*> AllWindowsLocked();

// A new handle; adding and removing a window (lock held).
HWND NewHandleLocked();
void AddWindowLocked(std::shared_ptr<Window> window);
void RemoveWindowLocked(HWND hwnd);
// The window and all its parents are visible (lock held).
bool VisibleLocked(const Window& window);
// hwnd is a child, grandchild ... of ancestor (lock held).
bool IsDescendantLocked(HWND ancestor, HWND hwnd);

// Handles: the process id in the high bits, so any process can tell whose
// window a handle names.
bool IsOwnHandle(HWND hwnd);
DWORD ProcessOfHandle(HWND hwnd);

// Calls the window procedure of a window of this process; 0 when gone.
LRESULT CallWindowProcOf(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Screen position of the client origin (lock held).
POINT ClientOriginLocked(const Window& window);

// Adds the area to the window's invalid area and wakes its thread.
void InvalidateLocked(Window& window, const RECT* area, bool erase);

// Writes the top-level window's state to the machine's store; removes it.
void PublishWindow(HWND hwnd);
void UnpublishWindow(HWND hwnd);

// A WM_PAINT due on the calling thread's windows that passes the filter
// (hwnd as in GetMessageW); null when none.
HWND FindPaintDue(DWORD threadId, HWND filter);
// Whether a message for `target` passes the window filter of GetMessageW.
bool PassesWindowFilter(HWND target, HWND filter);

}  // namespace win32
