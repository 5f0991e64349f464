// Driving windows from tests and tools: a click is posted to the window as
// the mouse messages a user's click makes, at the centre of a control, so
// it goes through the window's queue, hit testing and notifications.
#pragma once

#include "ui_control.h"

namespace DuiLib {

// Posts WM_MOUSEMOVE, WM_LBUTTONDOWN and WM_LBUTTONUP at a client point.
bool PostClickAt(HWND hwnd, POINT client);
// The same at the centre of the control (as laid out now) in its window.
// False when the control is null or not in a window.
bool PostControlClick(CControlUI* control);
POINT ControlCentre(const CControlUI* control);

}  // namespace DuiLib
