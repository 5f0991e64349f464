// The engine's state: construction, Init with the configuration and the
// install record, and the small operations.
#include "MxInstallKernel.h"

#include "Constants.h"
#include "StringConvert.h"
#include "FileHelpers.h"
#include "Log.h"
#include "RegistryKey.h"
#include "SystemUtils.h"
#include "ThreadUIControlHolder.h"
#include <shlobj.h>
#include <windows.h>

namespace {

void ReplaceSlashes(std::wstring& path) {
  for (wchar_t& c : path) {
    if (c == L'/')
      c = L'\\';
  }
}

}  // namespace

MxInstallKernel::MxInstallKernel() {
  workDir = AddBackslash(GetShellFolderPath(CSIDL_PROGRAM_FILES_COMMON) + L"\\" + ProductWord);
  if (!DirectoryExists(workDir))
    CreateDirectories(workDir);
}

bool MxInstallKernel::Init() {
  std::wstring exeDir = GetModuleDir();
  CopyFileW((exeDir + FileSkinZip).c_str(), (exeDir + FileSkinBackZip).c_str(), FALSE);
  if (!LoadInstallConfig())
    return false;
  if (!ReadUpdateConfig(exeDir + FileUpdateJson, updateConfig))
    return false;
  return OpenInstallRecord();
}

bool MxInstallKernel::LoadInstallConfig() {
  std::wstring path = GetModuleDir() + FileInstallJson;
  if (!FileExists(path))
    return false;
  JsonConfig json;
  if (!json.Load(path))
    return false;
  if (!json.GetConfigByName(L"defaultpath", config.installDir))
    return false;
  config.installDir += ProductWord;
  ReplaceSlashes(config.installDir);
  config.installDir = AddBackslash(config.installDir);
  installDir = config.installDir;
  if (!json.GetConfigByName(L"version", config.version) ||
      !json.GetConfigByName(L"mainapp", config.mainApp) ||
      !json.GetConfigByName(L"officialurl", config.officialUrl) ||
      !json.GetConfigByName(L"url", config.url))
    return false;
  if (!json.GetShortcuts(config.shortcuts))
    return false;
  return json.GetExecutes(config.executes);
}

bool MxInstallKernel::OpenInstallRecord() {
  recordPath = workDir + FileInstallRecord;
  installRecord.LoadIni(recordPath);  // without a file the record starts empty
  std::wstring guid = RegProductKey;
  std::wstring::size_type open = guid.find(L'{');
  std::wstring::size_type close = guid.find(L'}');
  installRecord.SetSection(guid.substr(open + 1, close - open - 1));
  return true;
}

void MxInstallKernel::SetInstallPath(const std::wstring& path) { installDir = path; }

std::wstring MxInstallKernel::GetInstallPath() { return installDir; }

std::wstring MxInstallKernel::GetWorkDirectory() { return workDir; }

void MxInstallKernel::SetThreadUIControl(IThreadUIControl* control) {
  GetThreadUIControlHolder()->control = control;
}

bool MxInstallKernel::ReadInstallLocation(const std::wstring& keyName, std::wstring& location) {
  RegistryKey key(HKEY_LOCAL_MACHINE, nullptr, L"", KEY_ALL_ACCESS, true);  // no flush
  if (!key.OpenForRead(std::wstring(RegUninstallKey) + keyName))
    return false;
  location = key.QueryStringValue(RegValueInstallLocation);
  key.Close();
  return true;
}

InstallConfig MxInstallKernel::GetInstallConfig() { return config; }

int64_t MxInstallKernel::GetPackageSize() {
  int code = QueryMainPackageInfo(updateConfig.updateUrl, updateConfig.main.packageName,
                                  updateConfig.main.version, mainPackage);
  if (code == -1) {
    WriteLog("failed to get main package info, errorCode: %d .", -1);
    return 0;
  }
  return mainPackage.size;
}
