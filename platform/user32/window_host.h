// The display side of windows. A drawing backend registers one host: the
// Win32 layer tells it when a top-level window of this process changes
// (show state, rectangle, title, style) and when the machine's Z order or
// foreground changes, also when another process asked for it; the backend
// in turn posts the input it reads with its screen point and time, as the
// system's input does (MSG.pt, GetMessagePos, GetCursorPos, GetKeyState).
#pragma once

#include "win32_types.h"

namespace win32 {

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  // A top-level window of this process changed or went away. Called on the
  // thread that made the change, with no lock of the Win32 layer held.
  virtual void WindowChanged(HWND hwnd) = 0;
  // The Z order, the topmost band or the foreground window changed.
  virtual void StackingChanged() = 0;
  // The display's size, for the screen metrics when machine.json names
  // none; false when the host has no screen.
  virtual bool ScreenSize(int* width, int* height) {
    (void)width;
    (void)height;
    return false;
  }
};

// Registers the host (null: none). The host outlives its registration.
void SetWindowHost(WindowHost* host);
WindowHost* GetWindowHost();

// Tells the host (when there is one) about a change.
void NotifyWindowChanged(HWND hwnd);
void NotifyStackingChanged();

// Posted to a window of another process whose Z order or foreground was
// changed from here; its thread hands it to the host instead of the window.
const UINT kStackingChangedMessage = 0x0318;

// Posts an input message (mouse or keyboard) to a window, with the screen
// point of the pointer: it joins the input of the window's thread (see
// win32_message.h for the order), and the point becomes the cursor position
// (of the window's process) and the message's MSG.pt. A window of another
// process of the machine gets it through that process's socket.
BOOL PostInputMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT screen);
// The pointer's last known screen position.
POINT CursorPosition();

// Key state behind GetKeyState (virtual-key code, pressed or not).
void SetKeyPressed(int virtualKey, bool pressed);

}  // namespace win32
