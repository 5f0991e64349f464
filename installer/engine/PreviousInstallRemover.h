// Removes an earlier installation as its install record lists it: runs the
// recorded removal programs, deletes the recorded links, the Uninstall entry,
// the install directory and the record file.
#pragma once

#include <list>
#include <string>

#include "IniDataFile.h"

// Results of RemovePreviousInstall.
enum UninstallResultCode {
  UninstallSuccess = 0,
  UninstallRecordNotLoaded = 1,
  UninstallRunProgramFailed = 2,
  UninstallDeleteShortcutFailed = 3,
  UninstallDeleteRegistryFailed = 4,
  UninstallDeleteDirectoryFailed = 5,
};

class PreviousInstallRemover {
 public:
  PreviousInstallRemover(std::wstring installDir, std::wstring recordPath);

  // Runs on the UI thread; the directory is deleted by a worker meanwhile.
  int RemovePreviousInstall();

 private:
  int RunRecordedExecutes(const std::list<std::wstring>& entries);
  int DeleteRecordedShortcuts(const std::list<std::wstring>& entries);
  int DeleteUninstallEntry();
  int DeleteInstallDirectory();

  std::wstring installDir;
  std::wstring recordPath;
  IniDataFile record;
};
