// The choice of the drawing backend. With WIN32_UI_HEADLESS=1 the
// framework runs headless (same layout, messages and timers, nothing
// drawn); otherwise it needs the display named by DISPLAY and draws real X11
// windows. Without either, a program of the framework cannot be used: it
// says so on its error output and ends with exit code 1.
#pragma once

#include "ui_backend.h"

#include <memory>

namespace DuiLib {

// The name of the headless switch.
#define UI_HEADLESS_VARIABLE "WIN32_UI_HEADLESS"

// The backend for this process, by the environment (ends the process when
// there is no display and no switch).
std::shared_ptr<IUIBackend> ChooseRenderBackend();

}  // namespace DuiLib
