/*
 * Holds the process-wide pointer to the registered display host and one shared input state: the
 * last screen point of the pointer and a pressed flag for each of 256 virtual keys. The Notify
 * functions forward changes to the host only while one is registered. Posting input records the
 * point as the cursor, then hands the message either to the owning thread's queue here or, for a
 * handle this process does not own, to the process named in the machine's window store.
 * GetKeyState and GetAsyncKeyState report the same flags.
 */
#include "window_host.h"

#include <atomic>
#include <mutex>

#include "message_queue.h"
#include "message_socket.h"
#include "win32_error.h"
#include "win32_input.h"
#include "window_store.h"
#include "window_table.h"

namespace win32 {

namespace {

std::atomic<WindowHost*> g_host{nullptr};

// The pointer and the keys, as the last input left them.
struct InputState {
  std::mutex lock;
  POINT cursor = {0, 0};
  bool keys[256] = {};
};

InputState& Input() {
  static InputState* state = new InputState;  // also for late threads
  return *state;
}

}  // namespace

void SetWindowHost(WindowHost* host) { g_host.store(host); }

WindowHost* GetWindowHost() { return g_host.load(); }

void NotifyWindowChanged(HWND hwnd) {
  if (WindowHost* host = g_host.load()) host->WindowChanged(hwnd);
}

void NotifyStackingChanged() {
  if (WindowHost* host = g_host.load()) host->StackingChanged();
}

BOOL PostInputMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT screen) {
  // A foreign handle counts only if the store holds a record whose process is still alive; a
  // missing record and a failed send both end in ERROR_INVALID_WINDOW_HANDLE.
  if (!IsOwnHandle(hwnd)) {
    auto record = window_store::Load(hwnd);
    if (record && PostInputToProcess(record->processId, hwnd, message, wParam, lParam, screen)) return TRUE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  {
    // The cursor moves even when the window below turns out to be missing.
    std::lock_guard<std::mutex> guard(Input().lock);
    Input().cursor = screen;
  }
  std::shared_ptr<MessageQueue> queue;
  {
    // The queue is copied out under the windows lock and posted to after it is released; a window
    // being destroyed gets nothing.
    std::lock_guard<std::mutex> guard(WindowsLock());
    Window* window = FindWindowLocked(hwnd);
    if (window && !window->destroying) queue = window->queue;
  }
  if (queue && PostInputToQueue(queue, hwnd, message, wParam, lParam, screen)) return TRUE;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

POINT CursorPosition() {
  std::lock_guard<std::mutex> guard(Input().lock);
  return Input().cursor;
}

void SetKeyPressed(int virtualKey, bool pressed) {
  if (virtualKey < 0 || virtualKey > 255) return;
  std::lock_guard<std::mutex> guard(Input().lock);
  Input().keys[virtualKey] = pressed;
}

}  // namespace win32

SHORT GetKeyState(int virtualKey) {
  if (virtualKey < 0 || virtualKey > 255) return 0;
  std::lock_guard<std::mutex> guard(win32::Input().lock);
  // Only bit 15 is set, for a key that is down.
  return win32::Input().keys[virtualKey] ? static_cast<SHORT>(0x8000) : 0;
}

SHORT GetAsyncKeyState(int virtualKey) { return GetKeyState(virtualKey); }

BOOL GetCursorPos(LPPOINT point) {
  if (!point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *point = win32::CursorPosition();
  return TRUE;
}
