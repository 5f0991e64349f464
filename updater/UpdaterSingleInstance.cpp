#include "UpdaterSingleInstance.h"

#include <windows.h>

#include "Constants.h"
#include "Log.h"
#include "MxUpdateKernel.h"

namespace {

// Held until the process ends; the system releases it then.
HANDLE updaterMutex = NULL;

}  // namespace

bool ClaimSingleUpdater() {
  updaterMutex = CreateMutexW(NULL, FALSE, UpdaterMutexName);
  if (updaterMutex == NULL || GetLastError() != ERROR_ALREADY_EXISTS) return true;
  GetUpdateKernel();  // names the log file
  WriteLog("another update.exe is running, exit.");
  return false;
}
