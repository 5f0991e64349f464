#include "ui_manager.h"

namespace DuiLib {

bool CPaintManagerUI::TranslateMessage(const MSG* msg) {
  (void)msg;
  return false;
}

}  // namespace DuiLib
