#include "UpdaterSelfReplace.h"

#include <windows.h>
#include <shellapi.h>

#include <exception>
#include <vector>

#include "Constants.h"
#include "FileHelpers.h"
#include "JsonConfig.h"
#include "Log.h"
#include "Md5.h"
#include "MxUpdateKernel.h"
#include "StringConvert.h"
#include "SystemUtils.h"
#include "TextFileWriter.h"

// The old updater quits right after starting the batch file, and may take a
// moment to end; a copy onto a program that still runs would fail and leave
// the old files in place. So the batch first waits, a second at a time,
// until no process with the old updater's id runs update.exe.
// update.bat is read by cmd.exe, in the OEM code page, with its percent
// signs expanded: a path goes in with each "%" doubled.
std::string BatchPathText(const std::wstring& path) {
  std::wstring escaped;
  for (wchar_t c : path) {
    escaped += c;
    if (c == L'%') escaped += L'%';
  }
  if (escaped.empty()) return std::string();
  int size = WideCharToMultiByte(CP_OEMCP, 0, escaped.c_str(), (int)escaped.size(), NULL, 0, NULL, NULL);
  if (size <= 0) return std::string();
  std::string text((size_t)size, '\0');
  WideCharToMultiByte(CP_OEMCP, 0, escaped.c_str(), (int)escaped.size(), &text[0], size, NULL, NULL);
  return text;
}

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

// The text of update.bat (LF line ends; written as CR LF, OEM code page).
// Each file is copied to "<target>.new" beside its target and then moved
// over it in one step, so that a copy cut short never leaves a cut program.
// No pause: in the hidden console of the batch it would wait for ever, and
// the batch would never delete itself.
std::string UpdateBatchText(const std::wstring& sourceDir, const std::wstring& updaterDir,
                            const std::wstring& workDir) {
  std::vector<std::wstring> files;
  ListFiles(sourceDir, files, L"*.*");
  std::string text = UpdateBatchWaitLines(GetCurrentProcessId());
  for (const std::wstring& file : files) {
    std::wstring target = updaterDir + RemoveFirst(file, sourceDir + L"\\");
    text += "copy /y \"" + BatchPathText(file) + "\" \"" + BatchPathText(target + L".new") + "\"\n";
    text += "move /y \"" + BatchPathText(target + L".new") + "\" \"" + BatchPathText(target) + "\"\n";
  }
  text += "rd /s /q \"" + BatchPathText(workDir + NameUpdateUpdate) + "\"\n";
  text += BatchPathText(updaterDir.substr(0, 2)) + "\n";
  text += "cd " + BatchPathText(updaterDir) + "\n";
  text += "\"" + BatchPathText(updaterDir + FileUpdateExe) + "\"\n";
  text += "ping -n 5 127.0>nul\n";
  text += "del %0\n";
  return text;
}

// Writes update.bat beside the work directory's update_update; false when
// it cannot be written.
bool WriteUpdateBatch(const std::wstring& sourceDir, const std::wstring& batchPath) {
  if (FileExists(batchPath)) DeleteFileW(batchPath.c_str());
  return WriteCrLfTextFile(batchPath, UpdateBatchText(sourceDir, GetModuleDir(), GetUpdateKernel()->GetWorkDir()));
}

// Runs update.bat elevated and hidden, in the work directory.
void StartUpdateBatch(const std::wstring& batchPath) {
  const std::wstring workDir = GetUpdateKernel()->GetWorkDir();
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

// True when the two files have the same bytes.
bool SameFile(const std::wstring& a, const std::wstring& b) {
  char digestA[Md5HexSize] = {0}, digestB[Md5HexSize] = {0};
  return Md5FileHex(WideToAnsi(a).c_str(), digestA) && Md5FileHex(WideToAnsi(b).c_str(), digestB) &&
         std::string(digestA) == digestB;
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
  const std::wstring installDir = kernel->GetInstallDir();
  const std::wstring batchPath = kernel->GetWorkDir() + FileUpdateBat;

  if (!WriteUpdateBatch(sourceDir, batchPath)) return;

  try {
    const std::wstring version = std::to_wstring(kernel->GetUpdaterPackageInfo().versionCode);
    const std::wstring updaterJson = SlashesToBackslashes(installDir + DirUpdate + L"/" + FileUpdateJson);
    StampUpdaterVersion(updaterJson, version);
    StampUpdaterVersion(ProductUpdateJsonPath(installDir), version);
    CarryChannel(updaterJson, SlashesToBackslashes(installDir + DirUpdate + L"/" + FileChannelJson));
  } catch (...) {
    WriteLog("update config file error during updating.");
  }

  StartUpdateBatch(batchPath);
}

bool UpdaterHandOverPending(const std::wstring& sourceDir) {
  if (!DirectoryExists(sourceDir)) return false;
  std::vector<std::wstring> files;
  ListFiles(sourceDir, files, L"*.*");
  const std::wstring updaterDir = GetModuleDir();
  for (const std::wstring& file : files) {
    if (!SameFile(file, updaterDir + RemoveFirst(file, sourceDir + L"\\"))) return true;
  }
  // Every file is in place already (this is the new updater): only the
  // folder was left.
  DeleteDirectoryTree(sourceDir);
  return false;
}

void FinishUpdaterHandOver(const std::wstring& sourceDir) {
  const std::wstring batchPath = GetUpdateKernel()->GetWorkDir() + FileUpdateBat;
  if (!WriteUpdateBatch(sourceDir, batchPath)) return;
  StartUpdateBatch(batchPath);
}
