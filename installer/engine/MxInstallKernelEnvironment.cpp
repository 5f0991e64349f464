// The checks made before an install starts; the first that fails decides.
#include "MxInstallKernel.h"

#include <list>

#include "Constants.h"
#include "StringConvert.h"
#include "FileHelpers.h"
#include "Log.h"
#include "SystemUtils.h"
#include <wininet.h>
#include <windows.h>

int MxInstallKernel::CheckEnvironment() {
  if (!IsInstallPathValid()) {
    WriteLog("install path is invalid .");
    return EnvironmentBadInstallPath;
  }
  DWORD flags = 0;
  if (!InternetGetConnectedState(&flags, 0)) {
    WriteLog("network is not ok .");
    return EnvironmentNoNetwork;
  }
  if (!HasEnoughDiskSpace()) {
    WriteLog("disk space is not enough .");
    return EnvironmentNoDiskSpace;
  }
  if (IsMainProgramRunning()) {
    WriteLog("main program is in running now .");
    return EnvironmentProgramRunning;
  }
  return EnvironmentReady;
}

bool MxInstallKernel::IsInstallPathValid() {
  // Before anything is made: the install's own files (the updater's, its
  // skin) must fit below the folder, and their folders be makeable.
  std::list<std::wstring> paths;
  GetUpdaterFilePaths(paths);
  for (const std::wstring& relative : paths) {
    std::wstring path = AddBackslash(installDir) + relative;
    DWORD error = FilePlacementError(path);
    if (error != ERROR_SUCCESS) {
      WriteLog("%s cannot be placed (error %lu) .", WideToAnsi(path).c_str(), static_cast<unsigned long>(error));
      WriteLog("install path is not valid : %s ", WideToAnsi(installDir).c_str());
      return false;
    }
  }
  if (DirectoryExists(installDir))
    return true;
  if (CreateDirectories(installDir))  // creates the directory as a side effect
    return true;
  WriteLog("install path is not valid : %s ", WideToAnsi(installDir).c_str());
  return false;
}

bool MxInstallKernel::HasEnoughDiskSpace() {
  uint64_t tempFree = GetDiskFreeBytes(GetTempDir());
  uint64_t size = static_cast<uint64_t>(GetPackageSize());
  if (!(tempFree > size)) {
    WriteLog("system disk does not have enough space : %d ", static_cast<int>(tempFree));
    return false;
  }
  uint64_t installFree = GetDiskFreeBytes(installDir);
  if (!(installFree > size)) {
    WriteLog("install disk does not have enough space : %d", static_cast<int>(installFree));
    return false;
  }
  return true;
}

bool MxInstallKernel::IsMainProgramRunning() {
  std::wstring path = AddBackslash(installDir) + FileProductExe;
  if (IsFileInUse(path)) {
    WriteLog("main program is running : %s", WideToAnsi(path).c_str());
    return true;
  }
  return false;
}
