#include "UpdaterSelfReplace.h"

#include <windows.h>
#include <shellapi.h>

#include <exception>
#include <vector>

#include "Constants.h"
#include "FileHelpers.h"
#include "JsonConfig.h"
#include "Log.h"
#include "MxUpdateKernel.h"
#include "StringConvert.h"
#include "SystemUtils.h"
#include "TextFileWriter.h"

// The old updater quits right after starting the batch file, and may take a
// moment to end; a copy onto a program that still runs would fail and leave
// the old files in place. So the batch first waits, a second at a time,
// until no process with the old updater's id runs update.exe.
std::string UpdateBatchWaitLines(unsigned long processId) {
  return ":wait\n"
         "ping -n 2 127.0>nul\n"
         "tasklist /fi \"pid eq " + std::to_string(processId) + "\" /fi \"imagename eq " + WideToAnsi(FileUpdateExe) +
         "\" /nh | find /i \"" + WideToAnsi(FileUpdateExe) + "\">nul\n"
         "if not errorlevel 1 goto wait\n";
}

namespace {

// The first occurrence of `from` in `text` removed.
std::wstring RemoveFirst(const std::wstring& text, const std::wstring& from) {
  std::wstring result = text;
  std::wstring::size_type at = result.find(from);
  if (at != std::wstring::npos) result.erase(at, from.size());
  return result;
}

std::wstring SlashesToBackslashes(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// The text of update.bat (LF line ends; written as CR LF, ANSI code page).
std::string UpdateBatchText(const std::wstring& sourceDir, const std::wstring& updaterDir,
                            const std::wstring& workDir) {
  std::vector<std::wstring> files;
  ListFiles(sourceDir, files, L"*.*");
  std::string text = UpdateBatchWaitLines(GetCurrentProcessId());
  for (const std::wstring& file : files) {
    std::wstring target = updaterDir + RemoveFirst(file, sourceDir + L"\\");
    text += "copy /y \"" + WideToAnsi(file) + "\" \"" + WideToAnsi(target) + "\"\n";
  }
  text += "rd /s /q \"" + WideToAnsi(workDir + NameUpdateUpdate) + "\"\n";
  text += WideToAnsi(updaterDir.substr(0, 2)) + "\n";
  text += "cd " + WideToAnsi(updaterDir) + "\n";
  text += "\"" + WideToAnsi(updaterDir + FileUpdateExe) + "\"\n";
  text += "ping -n 5 127.0>nul\n";
  text += "pause\n";
  text += "del %0\n";
  return text;
}

// Records the new version of the updater package in one update.json.
void StampUpdaterVersion(const std::wstring& path, const std::wstring& version) {
  JsonConfig config;
  config.Load(path);
  config.SetPackageVersion(L"updateupdate", version);
  config.Save(L"");
}

// The channel of the updater's own update.json goes to channel.json (which
// keeps its other members), and that update.json is removed; an
// installation with neither file gets the channel "pcclient".
void CarryChannel(const std::wstring& updaterJson, const std::wstring& channelJson) {
  if (FileExists(updaterJson)) {
    JsonConfig source;
    if (!source.Load(updaterJson)) return;
    if (!source.GetRoot().isObject() || !source.GetRoot().isMember("channel")) return;
    std::wstring channel;
    source.GetConfigByName(L"channel", channel);
    JsonConfig target;
    target.Load(channelJson);
    target.SetString(L"channel", channel);
    target.Save(L"");
    DeleteFileW(updaterJson.c_str());
  } else if (!FileExists(channelJson)) {
    JsonConfig target;
    target.Load(channelJson);
    target.SetString(L"channel", L"pcclient");
    target.Save(L"");
  }
}

}  // namespace

void ReplaceUpdaterFiles(const std::wstring& sourceDir) {
  MxUpdateKernel* kernel = GetUpdateKernel();
  const std::wstring workDir = kernel->GetWorkDir();
  const std::wstring installDir = kernel->GetInstallDir();
  const std::wstring updaterDir = GetModuleDir();
  const std::wstring batchPath = workDir + FileUpdateBat;

  if (FileExists(batchPath)) DeleteFileW(batchPath.c_str());
  if (!WriteCrLfTextFile(batchPath, UpdateBatchText(sourceDir, updaterDir, workDir))) return;

  try {
    const std::wstring version = std::to_wstring(kernel->GetUpdaterPackageInfo().versionCode);
    const std::wstring updaterJson = SlashesToBackslashes(installDir + DirUpdate + L"/" + FileUpdateJson);
    StampUpdaterVersion(updaterJson, version);
    StampUpdaterVersion(ProductUpdateJsonPath(installDir), version);
    CarryChannel(updaterJson, SlashesToBackslashes(installDir + DirUpdate + L"/" + FileChannelJson));
  } catch (...) {
    WriteLog("update config file error during updating.");
  }

  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.hwnd = NULL;
  info.lpVerb = L"runas";
  info.lpFile = batchPath.c_str();
  info.lpParameters = L"";
  info.lpDirectory = workDir.c_str();
  info.nShow = SW_HIDE;
  ShellExecuteExW(&info);
}
