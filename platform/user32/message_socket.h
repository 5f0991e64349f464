// Posting between processes of one machine: every process with a top-level
// window binds a datagram socket under <root>/windows/ and a receiver
// thread puts what arrives on the queue of the window's thread.
// Internal to the Win32 layer.
#pragma once

#include "win32_types.h"

namespace win32 {

// Binds this process's socket and starts its receiver (once).
void StartMessageSocket();
// Removes this process's socket file (at exit).
void StopMessageSocket();
// Sends a posted message to a window of another process; false when that
// process has no socket.
bool PostToProcess(DWORD processId, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Sends input (a mouse or keyboard message and its screen point) to a
// window of another process, where it joins the input of the window's thread.
bool PostInputToProcess(DWORD processId, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT screen);

}  // namespace win32
