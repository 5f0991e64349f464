// CPaintManagerUI: the per-window manager of a control tree, and the
// process-wide set-up of the framework.
#pragma once

#include <windows.h>

struct MSG;

namespace DuiLib {

class CPaintManagerUI {
 public:
  // True when the framework consumed the message; only otherwise does the
  // caller translate and dispatch it itself.
  static bool TranslateMessage(const MSG* msg);
};

}  // namespace DuiLib
