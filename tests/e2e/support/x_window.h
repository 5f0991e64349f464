// The programs' windows on the test's X display: found by title (read
// from _NET_WM_NAME with Xlib) and driven with xdotool as a person with a
// mouse would, at positions inside the window.
#pragma once

#include "screen_image.h"

#include <string>

namespace e2e {

struct XWindow {
  std::string id;  // X window id, decimal
  Box frame;       // on the screen
};

// Waits up to timeoutMs for a visible window whose title is exactly `title`
// and gives it with its place on the screen.
bool WaitForWindow(const std::string& title, int timeoutMs, XWindow* window);
// True when a visible window has this title now.
bool WindowShown(const std::string& title);
// How many visible windows have this title now.
int WindowsShown(const std::string& title);
// Waits up to timeoutMs until no visible window has this title.
bool WaitForWindowGone(const std::string& title, int timeoutMs);
// The window's place on the screen now.
bool WindowFrame(const std::string& id, Box* frame);

// The window manager's close, as its close button or Alt+F4 sends it: a
// WM_DELETE_WINDOW client message (WM_PROTOCOLS) to the window.
bool SendCloseRequest(const XWindow& window);

// The pointer to (x, y) inside the window, then a click of the left button.
bool ClickIn(const XWindow& window, int x, int y);
// The same with two clicks in quick succession, delayMs apart (xdotool's
// own repeat delay is 12 ms).
bool DoubleClickIn(const XWindow& window, int x, int y, int delayMs = 80);
// The pointer to (x, y) inside the window.
bool PointIn(const XWindow& window, int x, int y);
// The wheel turned `notches` towards the user (down) or away, at (x, y).
bool WheelIn(const XWindow& window, int x, int y, int notches, bool down);
// A drag with the left button from (x, y) to (x + dx, y + dy) inside the window.
bool DragIn(const XWindow& window, int x, int y, int dx, int dy);

}  // namespace e2e
