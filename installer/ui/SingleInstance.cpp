/*
 * Allows one installer at a time through a named mutex; on a second start it brings the first
 * installer's marked window forward.
 */
#include "SingleInstance.h"

#include <windows.h>

#include "InstallerMessages.h"

namespace {

// Held until the process ends; the system releases it then.
HANDLE singleInstanceMutex = nullptr;

}  // namespace

bool CheckSingleInstance() {
  singleInstanceMutex = CreateMutexW(nullptr, FALSE, SingleInstanceWord);
  // The handle is kept even when the mutex already existed, in which case GetLastError reports
  // ERROR_ALREADY_EXISTS.
  if (GetLastError() != ERROR_ALREADY_EXISTS)
    return true;
  for (HWND window = GetWindow(GetDesktopWindow(), GW_CHILD); window != nullptr;
       window = GetWindow(window, GW_HWNDNEXT)) {
    if (GetPropW(window, SingleInstanceWord) == nullptr)
      continue;
    if (IsIconic(window) || !IsWindowVisible(window))
      PostMessageW(window, WM_INSTALL_ACTIVATE, 0, 0);
    SetForegroundWindow(window);
    // Only the first marked window is activated.
    break;
  }
  return false;
}
