#include "MxUpdateKernel.h"

#include "ProcessWide.h"

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <exception>

#include "Constants.h"
#include "FileHelpers.h"
#include "Log.h"
#include "RegistryKey.h"
#include "StringConvert.h"
#include "SystemUtils.h"

const std::wstring VersionTooLowFormat = L"当前版本过低，须更新至最新版v%s";

namespace {

// Deleted at process exit.
ProcessWide<MxUpdateKernel> g_updateKernel;

// The service's answer that a newer version exists.
const int QueryNewerVersion = 2;

// The package query, with any exception of the reply's reading taken as a
// failed query.
int QueryPackage(const std::wstring& updateUrl, const PackageVersion& package, MainPackageInfo& info) {
  try {
    return QueryMainPackageInfo(updateUrl, package.packageName, package.version, info);
  } catch (...) {
    return -1;
  }
}

}  // namespace

MxUpdateKernel* GetUpdateKernel() { return g_updateKernel.Get(); }

MxUpdateKernel::MxUpdateKernel() : owner(NULL), needMain(false), needDelta(false), needUpdater(false) {
  workDir = AddBackslash(GetShellFolderPath(CSIDL_PROGRAM_FILES_COMMON) + L"\\" + ProductWord);
  if (!DirectoryExists(workDir)) CreateDirectories(workDir);
  SetLogFile(WideToAnsi(workDir) + "Update" + WideToAnsi(UtcTimestamp()) + ".log");

  RegistryKey key(HKEY_LOCAL_MACHINE, NULL, L"", KEY_ALL_ACCESS, true);
  if (key.OpenForRead(RegUninstallKey + RegProductKey)) {
    installDir = key.QueryStringValue(RegValueInstallLocation);
    serverUrl = key.QueryStringValue(RegValueUrl);
    officialUrl = key.QueryStringValue(RegValueOfficialUrl);
    key.Close();
  }
}

std::wstring ProductUpdateJsonPath(const std::wstring& installDir) {
  std::wstring path = installDir + DirCplusModule + FileUpdateJson;
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

bool MxUpdateKernel::LoadUpdateConfig() {
  try {
    return ReadUpdateConfig(ProductUpdateJsonPath(installDir), updateConfig);
  } catch (...) {
    // A file the JSON reader cannot take at all (nesting beyond its limit).
    return false;
  }
}

bool MxUpdateKernel::QueryUpdaterPackage() {
  needUpdater = QueryPackage(updateConfig.updateUrl, updateConfig.updater, updaterInfo) == QueryNewerVersion;
  return needUpdater;
}

bool MxUpdateKernel::CheckProductUpdates() {
  needMain = QueryPackage(updateConfig.updateUrl, updateConfig.main, mainInfo) == QueryNewerVersion;
  needDelta = QueryPackage(updateConfig.updateUrl, updateConfig.delta, deltaInfo) == QueryNewerVersion;
  return needMain || needDelta;
}

bool MxUpdateKernel::QueryDeltaPackage() {
  needDelta = QueryPackage(updateConfig.updateUrl, updateConfig.delta, deltaInfo) == QueryNewerVersion;
  return needDelta;
}

void MxUpdateKernel::LaunchProgram(bool useLauncher) {
  std::wstring dir = GetModuleDir();
  std::wstring file = dir + (useLauncher ? FileLaunchExe : FileProductExe);
  if (FileExists(file)) ShellExecuteW(NULL, L"open", file.c_str(), L"", dir.c_str(), SW_SHOW);
}

std::wstring RemoveLastPathComponent(const std::wstring& path) {
  if (path.empty()) return path;
  wchar_t buffer[MAX_PATH] = {0};
  path.copy(buffer, MAX_PATH - 1);
  PathRemoveBackslashW(buffer);
  PathRemoveFileSpecW(buffer);
  return buffer;
}
