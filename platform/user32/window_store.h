// The machine-wide store of top-level windows under <root>/windows/: one
// record file per window ("w-<handle>.json"), the shared Z order and the
// foreground window ("zorder.json"), all changed under an flock on
// "lock". A record whose process has ended (process id and start time no
// longer match) counts as gone and is removed by the next change.
// Internal to the Win32 layer.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "win32_types.h"

namespace win32 {

struct WindowRecord {
  HWND hwnd = nullptr;
  DWORD processId = 0;
  DWORD threadId = 0;
  std::wstring className;
  std::wstring title;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{};
  std::vector<std::pair<std::wstring, HANDLE>> props;
};

namespace window_store {

// Writes a window's record; a window new to the store goes on top of the
// Z order (below the topmost windows unless it is topmost itself).
void Publish(const WindowRecord& record);
// Removes a window's record and its place in the Z order.
void Remove(HWND hwnd);
// The record of a live window, or nothing.
std::optional<WindowRecord> Load(HWND hwnd);
// Live windows, top first.
std::vector<HWND> ZOrder();
// Moves a window: insertAfter HWND_TOP, HWND_BOTTOM, HWND_TOPMOST,
// HWND_NOTOPMOST or the window to go behind. Returns whether it is topmost.
bool Place(HWND hwnd, HWND insertAfter);
void SetForeground(HWND hwnd);
HWND Foreground();  // null when none or gone

// Host path (or abstract name, starting with '\0') of a process's message
// socket.
std::string SocketAddressOf(DWORD processId);

// Start time of a process (clock ticks after boot), 0 when it does not run.
unsigned long long ProcessStartTime(DWORD processId);

}  // namespace window_store
}  // namespace win32
