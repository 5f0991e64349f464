#include "UpdaterSelfReplace.h"

#include <windows.h>
#include <shellapi.h>

#include <json/json.h>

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
#include "UpdateStaging.h"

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

// A hand-over started this often without finishing is given up.
const int MaxHandOverStarts = 3;

// The note's member that counts the hand-overs started.
const char HandOverStartsMember[] = "handOvers";

std::wstring SlashesToBackslashes(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

// One file of update_update and the path it goes to in the updater's
// folder, both ordinary paths (cmd.exe takes no other).
struct UpdaterFile {
  std::wstring source;
  std::wstring target;
};

// The files of update_update that go over the updater's folder: all but the
// note of their version. The folder is walked in its extended-length form,
// so that a file too deep for an ordinary path is listed too.
std::vector<UpdaterFile> UpdaterFiles(const std::wstring& sourceDir, const std::wstring& updaterDir) {
  const std::wstring walked = AddBackslash(ExtendedLengthPath(sourceDir));
  std::vector<std::wstring> files;
  ListFiles(walked, files, L"*.*");
  const std::wstring note = NameUpdateUpdate + L".note";
  std::vector<UpdaterFile> kept;
  for (const std::wstring& file : files) {
    const std::wstring relative = file.substr(walked.size());
    if (relative != note) kept.push_back({sourceDir + L"\\" + relative, updaterDir + relative});
  }
  return kept;
}

// Whether the batch can copy every file here: each source, target and
// "<target>.new" under MAX_PATH, and the folders the copies need made now
// (the batch makes none). Logs why not.
bool HandOverPossible(const std::vector<UpdaterFile>& files) {
  for (const UpdaterFile& file : files) {
    if (file.source.size() >= MAX_PATH) {
      WriteLog("%s is too long for the hand-over, update_update stays.", WideToAnsi(file.source).c_str());
      return false;
    }
    const std::wstring copy = file.target + L".new";
    const DWORD error = FilePlacementError(copy);
    if (error != ERROR_SUCCESS) {
      WriteLog("%s cannot be placed (error %lu), update_update stays.", WideToAnsi(copy).c_str(),
               (unsigned long)error);
      return false;
    }
  }
  for (const UpdaterFile& file : files) {
    const std::wstring folder = GetParentDir(file.target);
    if (!DirectoryExists(folder) && !CreateDirectories(folder)) {
      WriteLog("the folder %s cannot be made, update_update stays.", WideToAnsi(folder).c_str());
      return false;
    }
  }
  return true;
}

// The text of update.bat (LF line ends; written as CR LF, OEM code page).
// Each file is copied to "<target>.new" beside its target and then moved
// over it in one step, so that a copy cut short never leaves a cut program.
// A copy or move that fails (a file of the folder in use) ends the batch
// there: update_update stays for the next run to hand over again, and the
// product is started through launch.exe with the old updater. No pause: in
// the hidden console of the batch it would wait for ever, and the batch
// would never delete itself. False when the OEM code page cannot hold one
// of the paths.
bool UpdateBatchText(const std::vector<UpdaterFile>& files, const std::wstring& updaterDir,
                     const std::wstring& workDir, std::string& text) {
  bool held = true;
  auto path = [&held](const std::wstring& wide) {
    std::string narrow;
    held = BatchPathText(wide, narrow) && held;
    return narrow;
  };
  text = UpdateBatchWaitLines(GetCurrentProcessId());
  for (const UpdaterFile& file : files) {
    text += "copy /y \"" + path(file.source) + "\" \"" + path(file.target + L".new") + "\"\n";
    text += "if errorlevel 1 goto end\n";
    text += "move /y \"" + path(file.target + L".new") + "\" \"" + path(file.target) + "\"\n";
    text += "if errorlevel 1 goto end\n";
  }
  const std::string intoUpdaterDir = path(updaterDir.substr(0, 2)) + "\ncd " + path(updaterDir) + "\n";
  text += "rd /s /q \"" + path(workDir + NameUpdateUpdate) + "\"\n";
  text += intoUpdaterDir;
  text += "\"" + path(updaterDir + FileUpdateExe) + "\"\n";
  text += "ping -n 5 127.0>nul\n";
  text += "del %0\n";
  text += ":end\n";
  text += intoUpdaterDir;
  text += "start \"\" \"" + path(updaterDir + FileLaunchExe) + "\"\n";
  text += "del %0\n";
  return held;
}

// Writes update.bat beside the work directory's update_update; false
// (logged) when the hand-over cannot be done here: a path too long or a
// folder that cannot be made, a path the OEM code page cannot hold (cmd.exe
// would copy to other paths and only fail), or a batch that cannot be
// written. The old updater and update_update then stay as they are.
bool WriteUpdateBatch(const std::wstring& sourceDir, const std::wstring& batchPath) {
  RemovePathItem(batchPath);
  const std::wstring updaterDir = GetModuleDir();
  const std::vector<UpdaterFile> files = UpdaterFiles(sourceDir, updaterDir);
  if (!HandOverPossible(files)) return false;
  std::string text;
  if (!UpdateBatchText(files, updaterDir, GetUpdateKernel()->GetWorkDir(), text)) {
    WriteLog("the OEM code page cannot hold the updater's path, update_update stays.");
    return false;
  }
  if (!WriteCrLfTextFile(batchPath, text)) {
    WriteLog("update.bat cannot be written, update_update stays.");
    return false;
  }
  return true;
}

// Without a batch to start it, the product starts as on a run with nothing
// newer, with the old updater.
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

// How often the hand-over of the folder's note has been started (0 for a
// note without a count).
int HandOverStarts(const Json::Value& note) {
  const Json::Value& starts = note.isObject() ? note[HandOverStartsMember] : Json::Value::nullSingleton();
  return starts.isInt() ? starts.asInt() : 0;
}

// Counts one more start in the note; false when the note cannot take it.
bool CountHandOverStart(const std::wstring& sourceDir) {
  JsonConfig note;
  if (!note.Load(UpdaterVersionNotePath(sourceDir)) || !note.GetRoot().isObject()) return false;
  Json::Value counted = note.GetRoot();
  counted[HandOverStartsMember] = HandOverStarts(counted) + 1;
  return ReplaceCrLfTextFile(note.GetPath(), Json::StyledWriter().write(counted));
}

// Starts the batch written for update_update, counted in its note, so that
// a hand-over that never finishes is given up (UpdaterHandOverPending).
// False, with the batch removed, when the count cannot be kept.
bool StartCountedHandOver(const std::wstring& sourceDir, const std::wstring& batchPath) {
  if (!CountHandOverStart(sourceDir)) {
    WriteLog("the hand-over cannot be counted, update_update stays.");
    RemovePathItem(batchPath);
    return false;
  }
  StartUpdateBatch(batchPath);
  return true;
}

// True when the two files have the same bytes.
bool SameFile(const std::wstring& a, const std::wstring& b) {
  char digestA[Md5HexSize] = {0}, digestB[Md5HexSize] = {0};
  return Md5FileHex(WideToAnsi(a).c_str(), digestA) && Md5FileHex(WideToAnsi(b).c_str(), digestB) &&
         std::string(digestA) == digestB;
}

// Records the new version of the updater package in one update.json; false
// when the file does not take it.
bool StampUpdaterVersion(const std::wstring& path, const std::wstring& version) {
  JsonConfig config;
  config.Load(path);
  config.SetPackageVersion(L"updateupdate", version);
  return config.Save(L"");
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

// Records the updater's new version: its own update.json and the
// channel, then the product's update.json, which the next updater reads.
// False when the product's update.json does not take it. An error of the
// updater's own files is logged and does not keep the version from the
// product's.
bool RecordUpdaterVersion(const std::wstring& installDir, const std::wstring& version) {
  const std::wstring updaterJson = SlashesToBackslashes(installDir + DirUpdate + L"/" + FileUpdateJson);
  try {
    StampUpdaterVersion(updaterJson, version);
    CarryChannel(updaterJson, SlashesToBackslashes(installDir + DirUpdate + L"/" + FileChannelJson));
  } catch (...) {
    WriteLog("update config file error during updating.");
  }
  try {
    return StampUpdaterVersion(ProductUpdateJsonPath(installDir), version);
  } catch (...) {
    WriteLog("update config file error during updating.");
    return false;
  }
}

}  // namespace

void ReplaceUpdaterFiles(const std::wstring& sourceDir) {
  MxUpdateKernel* kernel = GetUpdateKernel();
  const std::wstring batchPath = kernel->GetWorkDir() + FileUpdateBat;

  // The versions are recorded also when the hand-over cannot be done here:
  // update_update then stays, its version the recorded one, and later runs
  // try it again, each going on with the old updater.
  const bool batchWritten = WriteUpdateBatch(sourceDir, batchPath);
  const std::wstring version = std::to_wstring(kernel->GetUpdaterPackageInfo().versionCode);
  if (!RecordUpdaterVersion(kernel->GetInstallDir(), version)) {
    // The new updater would be offered the same package again.
    WriteLog("update.json does not take the updater's version %s, update_update is removed.",
             WideToAnsi(version).c_str());
    RemovePathItem(batchPath);
    RemovePathItem(ExtendedLengthPath(sourceDir));
    StartProductWithOldUpdater();
    return;
  }
  if (!batchWritten || !StartCountedHandOver(sourceDir, batchPath)) StartProductWithOldUpdater();
}

std::wstring UpdaterVersionNotePath(const std::wstring& dir) { return dir + L"\\" + NameUpdateUpdate + L".note"; }

bool WriteUpdaterVersionNote(const std::wstring& dir, const std::wstring& version) {
  JsonConfig note;
  note.Load(UpdaterVersionNotePath(dir));
  note.SetString(L"version", version);
  return note.Save(L"");
}

bool UpdaterHandOverPending(const std::wstring& sourceDir, const std::wstring& recordedVersion) {
  const std::wstring folder = ExtendedLengthPath(sourceDir);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    WriteLog("update_update is not a folder: removed.");
    RemovePathItem(folder);
    return false;
  }
  // Only the version recorded as the updater's is handed over: a folder
  // left by an older update, after a newer updater has been put in place
  // since, would bring the old one back.
  JsonConfig note;
  std::wstring held;
  if (!note.Load(UpdaterVersionNotePath(sourceDir)) || !note.GetConfigByName(L"version", held) || held.empty() ||
      held != recordedVersion) {
    WriteLog("update_update holds version %s, the updater's is %s: removed.", WideToAnsi(held).c_str(),
             WideToAnsi(recordedVersion).c_str());
    RemovePathItem(folder);
    return false;
  }
  // A cause that stays (a file of the updater's folder that can never be
  // replaced) would make every run only hand over.
  const int starts = HandOverStarts(note.GetRoot());
  if (starts >= MaxHandOverStarts) {
    WriteLog("update_update was handed over %d times without finishing: removed.", starts);
    RemovePathItem(folder);
    return false;
  }
  for (const UpdaterFile& file : UpdaterFiles(sourceDir, GetModuleDir())) {
    if (!SameFile(file.source, file.target)) return true;
  }
  // Every file is in place already (this is the new updater): only the
  // folder was left.
  RemovePathItem(folder);
  return false;
}

bool FinishUpdaterHandOver(const std::wstring& sourceDir) {
  const std::wstring batchPath = GetUpdateKernel()->GetWorkDir() + FileUpdateBat;
  return WriteUpdateBatch(sourceDir, batchPath) && StartCountedHandOver(sourceDir, batchPath);
}
