// The install sequence and its two long steps, the download and the
// extraction, each of which waits for its worker in the nested message loop.
#include "MxInstallKernel.h"

#include <cstring>

#include "Constants.h"
#include "StringConvert.h"
#include "FileHelpers.h"
#include "Log.h"
#include "Md5.h"
#include "MxInstallProgress.h"
#include "MxInstallThreadWorker.h"
#include "PreviousInstallRemover.h"
#include "SideNames.h"
#include "SystemUtils.h"
#include "ThreadUIControlHolder.h"
#include <shlobj.h>
#include <windows.h>

namespace {

// Start and end of the running long step in milliseconds of the system's
// tick count (the wall clock that Windows' clock() also gives); used only for
// the log lines.
DWORD stepStart = 0;
DWORD stepEnd = 0;

// What a killed step of either program left beside its targets in the
// install folder chosen or the one registered (the updater's list only
// while no updater runs).
void RemoveKilledStepLeftovers(const std::wstring& workDir, const std::wstring& installDir,
                               const std::wstring& location) {
  StepLeftoverScope scope;
  for (const std::wstring& folder : {installDir, location}) {
    if (folder.empty())
      continue;
    scope.installFolders.push_back(AddBackslash(folder));
    scope.updaterFolders.push_back(AddBackslash(AddBackslash(folder) + DirUpdate));
  }
  scope.updaterLists = !NamedMutexHeld(UpdaterMutexName);
  RemoveStepLeftovers(workDir, scope);
}

}  // namespace

int MxInstallKernel::Install() {
  // The progress state is made here, on the UI thread, before any worker
  // can reach it: its creation takes no lock.
  GetInstallProgress();
  std::wstring location;
  const bool registered = ReadInstallLocation(RegProductKey, location);
  RemoveKilledStepLeftovers(workDir, installDir, registered ? location : L"");
  if (registered) {
    PreviousInstallRemover remover(location, recordPath);
    remover.RemovePreviousInstall();  // the install goes on whatever it gives
  }
  if (!DownloadPackage())
    return InstallDownloadFailed;
  if (!UnzipPackage())
    return InstallUnzipFailed;
  if (!RunExternalPrograms())
    return InstallRunProgramFailed;
  if (!WriteUninstallEntry())
    return InstallWriteRegistryFailed;
  if (!CreateShortcuts())
    return InstallShortcutFailed;
  if (!CopyUpdaterFiles())
    return InstallCopyFileFailed;
  if (!DeleteTempFiles())
    return InstallDeleteTempFailed;
  GetInstallProgress()->SetFinished();
  return InstallSuccess;
}

bool MxInstallKernel::DownloadPackage() {
  WriteLog("start to download package .");
  stepStart = GetTickCount();
  DWORD t0 = GetTickCount();
  int code = QueryMainPackageInfo(updateConfig.updateUrl, updateConfig.main.packageName,
                                  updateConfig.main.version, mainPackage);
  if (code == -1) {
    WriteLog("failed to get main package info, errorCode: %d .", -1);
    return false;
  }
  WriteLog("ravloinfo: %d", static_cast<int>(GetTickCount() - t0));

  std::string url = WideToUtf8(mainPackage.downloadUrl);
  std::string expected = WideToUtf8(mainPackage.md5);
  std::wstring dir = AddBackslash(GetShellFolderPath(CSIDL_PROGRAM_FILES_COMMON) + L"\\" + ProductWord);
  packagePath = AddBackslash(dir) + GetFileName(mainPackage.downloadUrl);
  if (!DirectoryExists(dir))
    CreateDirectories(dir);
  // Listed until it is deleted: it stays for a later install of the same
  // package to resume, and a later install of another one removes it.
  ListPackage(dir + FileInstallLeftovers, packagePath);

  // The file never grows beyond the announced size; a reply without one
  // (0) leaves the file unbounded.
  long long announced = mainPackage.size > 0 ? mainPackage.size : 0;
  MxPackageDownloadWorker worker(url, WideToAnsi(packagePath), announced);
  if (RunWorkerAndWait(worker) != 0)
    return false;

  char digest[33] = "";
  Md5FileHex(WideToAnsi(packagePath).c_str(), digest);
  if (std::strcmp(digest, expected.c_str()) != 0) {
    WriteLog("the downloaded package is damaged .");
    // Only a transfer cut short leaves its bytes for the next run to resume;
    // a whole answer or a full-length file that fails the check is no
    // package, and a later run must not resume after it.
    if (worker.TransferComplete() || (announced > 0 && FileSizeOf(packagePath) >= announced))
      DeleteFileW(packagePath.c_str());
    return false;
  }
  stepEnd = GetTickCount();
  WriteLog("download time(s): %f.", static_cast<double>((stepEnd - stepStart) / 1000));
  WriteLog("download package complete .");
  return true;
}

bool MxInstallKernel::UnzipPackage() {
  WriteLog("start to unzip package .");
  stepStart = GetTickCount();
  if (!DirectoryExists(installDir))
    CreateDirectories(installDir);
  MxPackageUnzipWorker worker(WideToAnsi(packagePath), WideToAnsi(installDir));
  if (RunWorkerAndWait(worker) != 0)
    return false;
  stepEnd = GetTickCount();
  WriteLog("unzip time(s): %f.", (stepEnd - stepStart) / 1000.0);
  WriteLog("unzip package complete .");
  return true;
}
