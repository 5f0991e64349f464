// The steps that follow the extraction: external programs, the Uninstall
// entry, shortcuts, the updater files and the clean-up.
#include "MxInstallKernel.h"

#include "Constants.h"
#include "StringConvert.h"
#include "FileHelpers.h"
#include "Log.h"
#include "SideNames.h"
#include "RegistryKey.h"
#include "SystemUtils.h"
#include <shellapi.h>
#include <shlobj.h>
#include <windows.h>

namespace {

void ReplaceSlashes(std::wstring& path) {
  for (wchar_t& c : path) {
    if (c == L'/')
      c = L'\\';
  }
}

void ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to) {
  std::wstring::size_type at = 0;
  while ((at = text.find(from, at)) != std::wstring::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

// Writes a REG_SZ value with its terminating NUL.
void SetStringValue(HKEY key, const std::wstring& name, const std::wstring& data) {
  RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

void GetUpdaterFileList(std::list<std::wstring>& files) {
  files.push_back(L"7z.dll");
  // The runtime libraries beside the programs come next. This build links
  // everything else into the programs, so there are none to copy.
  files.push_back(FileLaunchExe);
  files.push_back(FileUninsExe);
  files.push_back(FileUpdateExe);
  files.push_back(FileChannelJson);
}

void GetUpdaterFilePaths(std::list<std::wstring>& paths) {
  std::wstring updateDir = AddBackslash(DirUpdate);
  paths.push_back(updateDir + FileSkinZip);
  std::list<std::wstring> names;
  GetUpdaterFileList(names);
  for (const std::wstring& name : names)
    paths.push_back(updateDir + name);
}

void ReplaceDesktopPlaceholder(std::wstring& path, const std::wstring& folder) {
  ReplaceAll(path, L"%DESKTOP%", folder);
}

void ReplaceStartMenuPlaceholder(std::wstring& path, const std::wstring& folder) {
  ReplaceAll(path, L"%STARTUPMENU%", folder);
}

bool MxInstallKernel::RunExternalPrograms() {
  WriteLog("start to run external program .");
  bool recorded = false;
  for (const ExecuteItem& item : config.executes) {
    if (item.stage == 2) {
      installRecord.SetValue(item.location + SeparatorSemicolon + item.param, ActionExecute);
      recorded = true;
    } else if (item.stage == 1) {
      std::wstring path = installDir + item.location;
      ReplaceSlashes(path);
      if (FileExists(path)) {
        ShellExecuteW(nullptr, L"open", path.c_str(), item.param.c_str(), GetParentDir(path).c_str(),
                      SW_HIDE);
      }
    }
  }
  if (recorded)
    installRecord.SaveIni(recordPath);
  WriteLog("run external program complete .");
  return true;
}

bool MxInstallKernel::WriteUninstallEntry() {
  WriteLog("start to write uninstall guid info.");
  RegistryKey key(HKEY_LOCAL_MACHINE, nullptr, L"", KEY_ALL_ACCESS, true);
  std::wstring path = std::wstring(RegUninstallKey) + RegProductKey;
  HKEY existing = key.OpenSubKey(path);
  if (existing != nullptr) {
    RegCloseKey(existing);
    if (!key.DeleteKey(path))
      WriteLog("uninstall guid key is exist, but failed to delete it .");
  }
  if (key.CreateKey(path)) {
    HKEY open = key.GetKey();
    std::wstring dir = AddBackslash(installDir);
    SetStringValue(open, RegValueDisplayIcon, dir + FileIcon);
    SetStringValue(open, RegValueDisplayName, std::wstring(ProductDisplayName) + config.version);
    SetStringValue(open, RegValueDisplayVersion, config.version);
    SetStringValue(open, RegValueHelpLink, ServiceHost);
    SetStringValue(open, RegValueOfficialUrl, config.officialUrl);
    SetStringValue(open, RegValueInstallDate, UtcDate());
    SetStringValue(open, RegValueInstallLocation, installDir);
    SetStringValue(open, RegValuePublisher, PublisherName);
    SetStringValue(open, RegValueUninstallString, dir + L"update\\" + FileUninsExe);
    SetStringValue(open, RegValueUrl, config.url);
    WriteLog("write uninstall guid info success .");
    key.Close();
  }
  WriteLog("write uninstall guid info complete .");
  return true;
}

bool MxInstallKernel::CreateShortcuts() {
  WriteLog("start to generate shortcut of program .");
  bool recorded = false;
  for (const ShortcutItem& item : config.shortcuts) {
    std::wstring target = AddBackslash(installDir) + L"update\\" + FileLaunchExe;
    std::wstring icon = AddBackslash(installDir) + item.icon;
    std::wstring link = item.location;
    if (item.id == L"desktop") {
      ReplaceDesktopPlaceholder(link, AddBackslash(GetShellFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY)));
      link += item.name + L".lnk";
    } else if (item.id == L"startupmenu") {
      ReplaceStartMenuPlaceholder(link, AddBackslash(GetShellFolderPath(CSIDL_COMMON_PROGRAMS)));
      link += item.name + L".lnk";
    }
    ReplaceSlashes(link);
    if (CreateShortcut(target, link, icon, L"", AddBackslash(installDir), L"")) {
      installRecord.SetValue(link, ActionLnk);
      recorded = true;
    } else {
      WriteLog("failed to generate shortcut of program: %s .", WideToAnsi(link).c_str());
    }
  }
  if (recorded)
    installRecord.SaveIni(recordPath);
  WriteLog("generate shortcut of program complete .");
  return true;
}

bool MxInstallKernel::CopyUpdaterFiles() {
  // What this step writes is what GetUpdaterFilePaths lists, which the
  // install path check measures.
  std::wstring exeDir = GetModuleDir();
  std::wstring updateDir = AddBackslash(installDir + DirUpdate);
  if (!DirectoryExists(updateDir))
    CreateDirectories(updateDir);
  std::wstring skinDir = GetParentDir(updateDir + FileSkinZip);
  if (!DirectoryExists(skinDir))
    CreateDirectories(skinDir);
  // A read-only copy left by an earlier install would refuse the copy for
  // good: the files are the install's own.
  ClearReadOnlyAttribute(updateDir + FileSkinZip);
  if (!CopyFileW((exeDir + FileSkinBackZip).c_str(), (updateDir + FileSkinZip).c_str(), FALSE))
    return false;
  std::list<std::wstring> files;
  GetUpdaterFileList(files);
  for (const std::wstring& name : files) {
    ClearReadOnlyAttribute(updateDir + name);
    if (!CopyFileW((exeDir + name).c_str(), (updateDir + name).c_str(), FALSE))
      return false;
  }
  return true;
}

bool MxInstallKernel::DeleteTempFiles() {
  WriteLog("start to delete temp files and directories.");
  DeleteFileEvenIfReadOnly(packagePath);
  // The extraction folder by the name the unzip worker gave it.
  std::wstring dir = ExtendedLengthPath(GetParentDir(packagePath) + GetFileStem(packagePath));
  if (DirectoryExists(dir))
    DeleteDirectoryTree(dir);
  UnlistPackage(GetParentDir(packagePath) + FileInstallLeftovers, packagePath);
  WriteLog("delete temp files and directories complete .");
  return true;
}
