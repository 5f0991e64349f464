// MxUpdateKernel: the updater's one engine object. It knows its work
// directory and log, where the product is installed and its web addresses
// (from the product's Uninstall entry), the package versions of update.json
// and what the web service answered for each package; its package steps
// bring one package each up to date. UI thread only.
#pragma once

#include <windows.h>

#include <string>

#include "JsonConfig.h"
#include "PackageQuery.h"

// "当前版本过低，须更新至最新版v%s": the version line, filled with the
// versionName of the package being updated.
extern const std::wstring VersionTooLowFormat;

// UpdateResultCode: what a package step returns (indexes UpdateResultText).
const int UpdateSucceeded = 0;
const int UpdateDownloadFailed = 1;
const int UpdatePackageDamaged = 2;
const int UpdateUnzipFailed = 3;

// UpdateObject: which package a statistics record is about.
const int UpdateObjectUpdater = 0;
const int UpdateObjectMain = 1;
const int UpdateObjectDelta = 2;

class MxUpdateKernel {
 public:
  // Makes the work directory, names the log file and reads the Uninstall entry.
  MxUpdateKernel();
  MxUpdateKernel(const MxUpdateKernel&) = delete;
  MxUpdateKernel& operator=(const MxUpdateKernel&) = delete;

  // Reads <install dir>\resources\cplus-module\update.json; false when it is
  // missing, does not parse or has a package entry of the wrong type.
  bool LoadUpdateConfig();
  // Asks the service for the updater package; true (needUpdater) when it
  // answers that a newer one exists.
  bool QueryUpdaterPackage();
  // Asks for the main and then the delta package (both always); true when
  // either is newer.
  bool CheckProductUpdates();
  // Asks for the delta package again (after a main update); true when newer.
  bool QueryDeltaPackage();
  // Starts launch.exe (useLauncher) or ravlo.exe from the updater's own
  // directory, when it is there.
  void LaunchProgram(bool useLauncher);

  std::wstring GetWorkDir() const { return workDir; }
  std::wstring GetInstallDir() const { return installDir; }
  std::wstring GetServerUrl() const { return serverUrl; }
  std::wstring GetOfficialUrl() const { return officialUrl; }
  MainPackageInfo GetUpdaterPackageInfo() const { return updaterInfo; }
  MainPackageInfo GetMainPackageInfo() const { return mainInfo; }
  MainPackageInfo GetDeltaPackageInfo() const { return deltaInfo; }
  const UpdateConfig& GetUpdateConfig() const { return updateConfig; }
  bool NeedMain() const { return needMain; }
  bool NeedDelta() const { return needDelta; }
  bool NeedUpdater() const { return needUpdater; }

  // The window the package steps post WM_UPDATE_ENABLE_CANCEL and
  // WM_UPDATE_DISABLE_CANCEL to.
  void SetOwner(HWND window) { owner = window; }

  // The package steps (UpdateResultCode).
  int UpdateUpdaterPackage();
  int UpdateMainPackage();
  int UpdateDeltaPackage();

 private:
  struct ProductPackage;
  int UpdateProductPackage(const ProductPackage& package);

  HWND owner;
  UpdateConfig updateConfig;
  MainPackageInfo updaterInfo;
  MainPackageInfo mainInfo;
  MainPackageInfo deltaInfo;
  std::wstring workDir;
  std::wstring installDir;
  std::wstring serverUrl;
  std::wstring officialUrl;
  bool needMain;
  bool needDelta;
  bool needUpdater;
};

// The process-wide kernel, made on first use (UI thread), deleted at exit.
MxUpdateKernel* GetUpdateKernel();

// The path without its last component and without a trailing backslash
// ("C:\a\update\" gives "C:\a"); an empty path stays empty.
std::wstring RemoveLastPathComponent(const std::wstring& path);

// <install dir>resources\cplus-module\update.json, every "/" turned into "\".
std::wstring ProductUpdateJsonPath(const std::wstring& installDir);
