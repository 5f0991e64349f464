#include "ui_automation.h"

#include "ui_manager.h"
#include "window_host.h"

namespace DuiLib {

POINT ControlCentre(const CControlUI* control) {
  const RECT& rc = control->GetPos();
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

bool PostClickAt(HWND hwnd, POINT client) {
  LPARAM at = MAKELPARAM(client.x, client.y);
  POINT screen = client;
  ::ClientToScreen(hwnd, &screen);
  return win32::PostInputMessage(hwnd, WM_MOUSEMOVE, 0, at, screen) &&
         win32::PostInputMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at, screen) &&
         win32::PostInputMessage(hwnd, WM_LBUTTONUP, 0, at, screen);
}

bool PostControlClick(CControlUI* control) {
  if (control == nullptr || control->GetManager() == nullptr) return false;
  HWND hwnd = control->GetManager()->GetPaintWindow();
  if (hwnd == nullptr) return false;
  return PostClickAt(hwnd, ControlCentre(control));
}

}  // namespace DuiLib
