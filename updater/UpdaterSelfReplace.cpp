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
// signs expanded: a path goes in with each "%" doubled. False when the code
// page cannot hold the path (it would come back as another path).
bool BatchPathText(const std::wstring& path, std::string& text) {
  text.clear();
  std::wstring escaped;
  for (wchar_t c : path) {
    escaped += c;
    if (c == L'%') escaped += L'%';
  }
  if (escaped.empty()) return true;
  int size = WideCharToMultiByte(CP_OEMCP, 0, escaped.c_str(), (int)escaped.size(), NULL, 0, NULL, NULL);
  if (size <= 0) return false;
  text.assign((size_t)size, '\0');
  WideCharToMultiByte(CP_OEMCP, 0, escaped.c_str(), (int)escaped.size(), &text[0], size, NULL, NULL);
  // Read back as cmd.exe reads it: a character the page lacks became "?" or
  // a look-alike.
  int back = MultiByteToWideChar(CP_OEMCP, 0, text.data(), (int)text.size(), NULL, 0);
  if (back <= 0) return false;
  std::wstring reread((size_t)back, L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, text.data(), (int)text.size(), &reread[0], back);
  return reread == escaped;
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

// The files of update_update that go over the updater's folder: all but the
// note of their version.
std::vector<std::wstring> UpdaterFiles(const std::wstring& sourceDir) {
  std::vector<std::wstring> files, kept;
  ListFiles(sourceDir, files, L"*.*");
  const std::wstring note = UpdaterVersionNotePath(sourceDir);
  for (const std::wstring& file : files) {
    if (file != note) kept.push_back(file);
  }
  return kept;
}

// The text of update.bat (LF line ends; written as CR LF, OEM code page).
// Each file is copied to "<target>.new" beside its target and then moved
// over it in one step, so that a copy cut short never leaves a cut program.
// A copy or move that fails (a file of the folder in use) ends the batch
// there: update_update stays for the next run to hand over again, and no
// updater is started. No pause: in the hidden console of the batch it would
// wait for ever, and the batch would never delete itself. False when the
// OEM code page cannot hold one of the paths.
bool UpdateBatchText(const std::wstring& sourceDir, const std::wstring& updaterDir, const std::wstring& workDir,
                     std::string& text) {
  bool held = true;
  auto path = [&held](const std::wstring& wide) {
    std::string narrow;
    held = BatchPathText(wide, narrow) && held;
    return narrow;
  };
  text = UpdateBatchWaitLines(GetCurrentProcessId());
  for (const std::wstring& file : UpdaterFiles(sourceDir)) {
    std::wstring target = updaterDir + RemoveFirst(file, sourceDir + L"\\");
    text += "copy /y \"" + path(file) + "\" \"" + path(target + L".new") + "\"\n";
    text += "if errorlevel 1 goto end\n";
    text += "move /y \"" + path(target + L".new") + "\" \"" + path(target) + "\"\n";
    text += "if errorlevel 1 goto end\n";
  }
  text += "rd /s /q \"" + path(workDir + NameUpdateUpdate) + "\"\n";
  text += path(updaterDir.substr(0, 2)) + "\n";
  text += "cd " + path(updaterDir) + "\n";
  text += "\"" + path(updaterDir + FileUpdateExe) + "\"\n";
  text += "ping -n 5 127.0>nul\n";
  text += ":end\n";
  text += "del %0\n";
  return held;
}

// How writing update.bat went.
enum class BatchWritten { Written, PathNotHeld, NotWritten };

// Writes update.bat beside the work directory's update_update. Not when the
// OEM code page cannot hold the paths: cmd.exe would copy to other paths
// and only fail, so the old updater and update_update stay as they are.
BatchWritten WriteUpdateBatch(const std::wstring& sourceDir, const std::wstring& batchPath) {
  if (FileExists(batchPath)) DeleteFileW(batchPath.c_str());
  std::string text;
  if (!UpdateBatchText(sourceDir, GetModuleDir(), GetUpdateKernel()->GetWorkDir(), text)) {
    WriteLog("the OEM code page cannot hold the updater's path, update_update stays.");
    return BatchWritten::PathNotHeld;
  }
  return WriteCrLfTextFile(batchPath, text) ? BatchWritten::Written : BatchWritten::NotWritten;
}

// No batch starts the product after a hand-over that this machine's code
// page cannot carry out: it starts as on a run with nothing newer, with the
// old updater.
void StartProductWithOldUpdater() {
  WriteLog("the updater stays as it is, now run launch.exe");
  GetUpdateKernel()->LaunchProgram(true);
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
// keeps its other members), and that update.json is removed once
// channel.json holds it (it is the channel's only copy until then); an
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
    if (target.Save(L"")) DeleteFileW(updaterJson.c_str());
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

  // The versions are recorded also when the batch cannot hold the paths:
  // update_update then stays, its version the recorded one, and a later run
  // hands it over.
  const BatchWritten batch = WriteUpdateBatch(sourceDir, batchPath);
  if (batch == BatchWritten::NotWritten) return;

  try {
    const std::wstring version = std::to_wstring(kernel->GetUpdaterPackageInfo().versionCode);
    const std::wstring updaterJson = SlashesToBackslashes(installDir + DirUpdate + L"/" + FileUpdateJson);
    StampUpdaterVersion(updaterJson, version);
    StampUpdaterVersion(ProductUpdateJsonPath(installDir), version);
    CarryChannel(updaterJson, SlashesToBackslashes(installDir + DirUpdate + L"/" + FileChannelJson));
  } catch (...) {
    WriteLog("update config file error during updating.");
  }

  if (batch == BatchWritten::Written) StartUpdateBatch(batchPath);
  if (batch == BatchWritten::PathNotHeld) StartProductWithOldUpdater();
}

std::wstring UpdaterVersionNotePath(const std::wstring& dir) { return dir + L"\\" + NameUpdateUpdate + L".note"; }

bool WriteUpdaterVersionNote(const std::wstring& dir, const std::wstring& version) {
  JsonConfig note;
  note.Load(UpdaterVersionNotePath(dir));
  note.SetString(L"version", version);
  return note.Save(L"");
}

bool UpdaterHandOverPending(const std::wstring& sourceDir, const std::wstring& recordedVersion) {
  if (!DirectoryExists(sourceDir)) return false;
  // Only the version recorded as the updater's is handed over: a folder
  // left by an older update, after a newer updater has been put in place
  // since, would bring the old one back.
  JsonConfig note;
  std::wstring held;
  if (!note.Load(UpdaterVersionNotePath(sourceDir)) || !note.GetConfigByName(L"version", held) || held.empty() ||
      held != recordedVersion) {
    WriteLog("update_update holds version %s, the updater's is %s: removed.", WideToAnsi(held).c_str(),
             WideToAnsi(recordedVersion).c_str());
    DeleteDirectoryTree(sourceDir);
    return false;
  }
  const std::wstring updaterDir = GetModuleDir();
  for (const std::wstring& file : UpdaterFiles(sourceDir)) {
    if (!SameFile(file, updaterDir + RemoveFirst(file, sourceDir + L"\\"))) return true;
  }
  // Every file is in place already (this is the new updater): only the
  // folder was left.
  DeleteDirectoryTree(sourceDir);
  return false;
}

bool FinishUpdaterHandOver(const std::wstring& sourceDir) {
  const std::wstring batchPath = GetUpdateKernel()->GetWorkDir() + FileUpdateBat;
  if (WriteUpdateBatch(sourceDir, batchPath) != BatchWritten::Written) return false;
  StartUpdateBatch(batchPath);
  return true;
}
