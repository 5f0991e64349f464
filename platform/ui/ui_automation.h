// Driving windows from tests and tools: a click is the input a user's click
// makes (the mouse messages, at the centre of a control), so it goes through
// the window's input queue, hit testing and notifications; like a user's
// click it never reaches a disabled window (the owner of a modal one).
#pragma once

#include "ui_control.h"

namespace DuiLib {

// WM_MOUSEMOVE, WM_LBUTTONDOWN and WM_LBUTTONUP at a client point, as
// input; also to a window of another process of the machine.
bool PostClickAt(HWND hwnd, POINT client);
// The same at the centre of the control (as laid out now) in its window.
// False when the control is null or not in a window.
bool PostControlClick(CControlUI* control);
POINT ControlCentre(const CControlUI* control);

}  // namespace DuiLib
