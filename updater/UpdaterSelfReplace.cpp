#include "UpdaterSelfReplace.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "Constants.h"
#include "FileHelpers.h"
#include "Log.h"
#include "Md5.h"
#include "MxUpdateKernel.h"
#include "SideNames.h"
#include "StringConvert.h"
#include "SystemUtils.h"
#include "TextFileWriter.h"
#include "UpdateStaging.h"
#include "UpdaterHandOverNote.h"
#include "UpdaterVersionRecord.h"

// The old updater quits right after starting the batch file, and may take a
// moment to end; its files are to be replaced only once it has. So the
// batch first waits, a second at a time, until no process with the old
// updater's id runs update.exe.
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

// One file of update_update and the path it goes to in the updater's
// folder, both ordinary paths (cmd.exe takes no other), and the names the
// batch gives it beside its target: the copy of the new file and, where a
// file stands at the target, the old one (first a backup copy of it, then,
// only should the copy not replace it, the file itself renamed away).
struct UpdaterFile {
  std::wstring source;
  std::wstring target;
  unsigned long long size = 0;
  unsigned long long oldSize = 0;
  bool replaces = false;  // a file stands at the target now
  std::wstring copy;
  std::wstring old;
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
    if (relative == note) continue;
    UpdaterFile item;
    item.source = sourceDir + L"\\" + relative;
    item.target = updaterDir + relative;
    const long long size = FileSizeOf(file);
    item.size = size > 0 ? static_cast<unsigned long long>(size) : 0;
    kept.push_back(item);
  }
  return kept;
}

// The hand-over of a set of files, each with its names beside its target:
// names no entry holds now, none taken twice.
struct HandOver {
  std::vector<UpdaterFile> files;
  std::vector<std::wstring> folders;  // to be made below the updater's folder
  std::vector<SideName> SideNames() const {
    std::vector<SideName> names;
    for (const UpdaterFile& file : files) {
      names.push_back({file.copy, FullTargetPath(file.target)});
      if (file.replaces) names.push_back({file.old, FullTargetPath(file.target)});
    }
    for (const std::wstring& folder : folders) names.push_back({FullTargetPath(folder), L"", true});
    return names;
  }
};

HandOver PlanHandOver(const std::wstring& sourceDir, const std::wstring& updaterDir) {
  HandOver plan;
  plan.files = UpdaterFiles(sourceDir, updaterDir);
  std::vector<std::wstring> targets;
  for (const UpdaterFile& file : plan.files) targets.push_back(file.target);
  SideNameChooser chooser(targets);
  for (UpdaterFile& file : plan.files) {
    const DWORD attributes = GetFileAttributesW(file.target.c_str());
    file.replaces = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (file.replaces) {
      const long long size = FileSizeOf(file.target);
      file.oldSize = size > 0 ? static_cast<unsigned long long>(size) : 0;
    }
    file.copy = chooser.Choose(file.target, L".new");
    if (file.replaces) file.old = chooser.Choose(file.target, L".old");
  }
  std::vector<std::wstring> parents;
  for (const UpdaterFile& file : plan.files) parents.push_back(GetParentDir(file.target));
  plan.folders = MissingFolders(parents);
  return plan;
}

// Whether a file can be placed at `path`; logs why not.
bool Placeable(const std::wstring& path) { return CanPlaceFile(path, "update_update stays"); }

// Bytes rounded up to whole clusters of 4096 bytes.
unsigned long long Clusters(unsigned long long bytes) { return (bytes + 4095) / 4096 * 4096; }

bool SameDrive(const std::wstring& a, const std::wstring& b) {
  return a.size() >= 2 && b.size() >= 2 && ToLower(a.substr(0, 2)) == ToLower(b.substr(0, 2));
}

// What a hand-over writes on the updater's drive before and while its batch
// runs, each file in whole clusters: the copies of the new files and the
// backups of the old ones; and, where they lie on that drive, the files
// the run writes before the batch starts: update.bat, the list of names
// beside the targets, the hand-over's note (rewritten beside itself), the
// three JSON files the versions and the channel go to (each written beside
// itself), and a cluster of log lines.
struct HandOverWrites {
  unsigned long long batch = 0;
  unsigned long long list = 0;
};

unsigned long long RoomNeeded(const HandOver& plan, const std::wstring& updaterDir, const std::wstring& sourceDir,
                              const HandOverWrites& writes) {
  unsigned long long needed = 0;
  for (const UpdaterFile& file : plan.files) needed += Clusters(file.size) + (file.replaces ? Clusters(file.oldSize) : 0);
  const std::wstring workDir = GetUpdateKernel()->GetWorkDir();
  if (SameDrive(workDir, updaterDir)) {
    const long long note = FileSizeOf(ExtendedLengthPath(UpdaterVersionNotePath(sourceDir)));
    needed += Clusters(writes.batch) + Clusters(writes.list) + Clusters((note > 0 ? note : 0) + 64) + 4096;
  }
  const std::wstring installDir = GetUpdateKernel()->GetInstallDir();
  if (SameDrive(installDir, updaterDir)) {
    for (const std::wstring& json : UpdaterJsonFiles(installDir)) {
      const long long size = FileSizeOf(json);
      needed += Clusters((size > 0 ? size : 0) + 256);
    }
  }
  return needed;
}

// Whether the updater's drive has room for what the hand-over writes there;
// logs why not. A drive whose room is not known is tried.
bool RoomForHandOver(unsigned long long needed, const std::wstring& updaterDir) {
  ULARGE_INTEGER available = {};
  if (!GetDiskFreeSpaceExW(updaterDir.c_str(), &available, NULL, NULL)) return true;
  if (needed <= available.QuadPart) return true;
  WriteLog("the updater's drive has %llu bytes free, the new updater needs %llu: update_update stays.",
           static_cast<unsigned long long>(available.QuadPart), needed);
  return false;
}

// Whether the batch can hand every file over here: each source, target and
// name beside a target under MAX_PATH, the folders it needs placeable.
// Logs why not.
bool HandOverPossible(const HandOver& plan) {
  for (const UpdaterFile& file : plan.files) {
    if (file.source.size() >= MAX_PATH) {
      WriteLog("%s is too long for the hand-over, update_update stays.", WideToAnsi(file.source).c_str());
      return false;
    }
    if (!Placeable(file.copy) || (file.replaces && !Placeable(file.old)) || !Placeable(file.target)) return false;
  }
  return true;
}

// Makes the folders the copies need (the batch makes none); logs why not.
bool MakeHandOverFolders(const HandOver& plan) {
  for (const std::wstring& folder : plan.folders) {
    if (!DirectoryExists(folder) && !CreateDirectories(folder)) {
      WriteLog("the folder %s cannot be made, update_update stays.", WideToAnsi(folder).c_str());
      return false;
    }
  }
  return true;
}

// The text of update.bat (LF line ends; written as CR LF, OEM code page).
// After the wait, every new file is copied beside its target, and every
// file it replaces is copied beside it as a backup; a copy that fails (a
// full disk) deletes the copies. Then, file by file, the copy is moved over
// its target: one rename that replaces it, so that the target is there at
// every line. Only where that fails (a running program or a loaded
// library, which Windows lets be renamed but not replaced) is the old file
// renamed away, over its backup, and the copy moved in; never update.exe,
// which is to be there at every line. A failure there
// undoes what was done, in reverse (each old file moved back from its
// name beside, a new file that had none deleted), and deletes the copies.
// Either failure leaves the folder wholly old and ends the batch there:
// update_update stays for the next run to hand over again, and the product
// is started through launch.exe with the old updater. Once every file is
// in, the old ones are deleted (one that still runs stays, for a later run
// to remove). No pause: in the hidden console of the batch it would wait
// for ever, and the batch would never delete itself. False when the OEM
// code page cannot hold one of the paths.
bool UpdateBatchText(const HandOver& plan, const std::wstring& updaterDir, const std::wstring& workDir,
                     std::string& text) {
  bool held = true;
  auto path = [&held](const std::wstring& wide) {
    std::string narrow;
    held = BatchPathText(wide, narrow) && held;
    return "\"" + narrow + "\"";
  };
  const std::vector<UpdaterFile>& files = plan.files;
  text = UpdateBatchWaitLines(GetCurrentProcessId());
  for (const UpdaterFile& file : files) {
    text += "copy /y " + path(file.source) + " " + path(file.copy) + "\n";
    text += "if errorlevel 1 goto uncopy\n";
  }
  for (const UpdaterFile& file : files) {
    if (!file.replaces) continue;
    text += "copy /y " + path(file.target) + " " + path(file.old) + "\n";
    text += "if errorlevel 1 goto uncopy\n";
  }
  for (size_t i = 0; i < files.size(); i++) {
    const std::string number = std::to_string(i + 1);
    const std::string undo = "if errorlevel 1 goto undo" + number + "\n";
    const std::string moveIn = "move /y " + path(files[i].copy) + " " + path(files[i].target) + "\n";
    // update.exe is never renamed away: it is there at every line, and a
    // run of it repairs what a cut batch leaves. Held, it fails the step.
    if (!files[i].replaces || ToLower(files[i].target) == ToLower(updaterDir + FileUpdateExe)) {
      text += moveIn + undo;
      continue;
    }
    text += moveIn + "if not errorlevel 1 goto in" + number + "\n";
    text += "move /y " + path(files[i].target) + " " + path(files[i].old) + "\n" + undo;
    text += moveIn + undo;
    text += ":in" + number + "\n";
  }
  for (const UpdaterFile& file : files) {
    if (file.replaces) text += "del /f /q " + path(file.old) + "\n";
  }
  std::string drive, folder;
  held = BatchPathText(updaterDir.substr(0, 2), drive) && BatchPathText(updaterDir, folder) && held;
  const std::string intoUpdaterDir = drive + "\ncd " + folder + "\n";
  text += "rd /s /q " + path(workDir + NameUpdateUpdate) + "\n";
  text += intoUpdaterDir;
  text += path(updaterDir + FileUpdateExe) + "\n";
  text += "ping -n 5 127.0>nul\n";
  text += "del %0\n";
  for (size_t i = files.size(); i > 0; i--) {
    const UpdaterFile& file = files[i - 1];
    text += ":undo" + std::to_string(i) + "\n";
    if (file.replaces) {
      text += "move /y " + path(file.old) + " " + path(file.target) + "\n";
    } else {
      text += "del /f /q " + path(file.target) + "\n";
    }
  }
  text += ":uncopy\n";
  for (const UpdaterFile& file : files) text += "del /f /q " + path(file.copy) + "\n";
  for (const UpdaterFile& file : files) {
    if (file.replaces) text += "del /f /q " + path(file.old) + "\n";
  }
  text += ":end\n";
  text += intoUpdaterDir;
  text += "start \"\" " + path(updaterDir + FileLaunchExe) + "\n";
  text += "del %0\n";
  return held;
}

// Writes update.bat beside the work directory's update_update; false
// (logged) when the hand-over cannot be done here: a path too long, a path
// the OEM code page cannot hold (cmd.exe would copy to other paths and only
// fail), too little room on the updater's drive, a list, folder or batch
// that cannot be written. The old updater and update_update then stay as
// they are. Before the first folder or name beside a target is made, all
// are listed in update_update.leftovers; the old files lose their read-only
// attribute: the batch replaces them.
bool WriteUpdateBatch(const std::wstring& sourceDir, const std::wstring& batchPath) {
  RemovePathItem(batchPath);
  const std::wstring updaterDir = GetModuleDir();
  const std::wstring workDir = GetUpdateKernel()->GetWorkDir();
  const HandOver plan = PlanHandOver(sourceDir, updaterDir);
  if (!HandOverPossible(plan)) return false;
  std::string text;
  if (!UpdateBatchText(plan, updaterDir, workDir, text)) {
    WriteLog("the OEM code page cannot hold the updater's path, update_update stays.");
    return false;
  }
  HandOverWrites writes;
  writes.batch = text.size() + static_cast<unsigned long long>(std::count(text.begin(), text.end(), '\n'));
  writes.list = ListedSize(workDir + FileHandOverLeftovers, plan.SideNames());
  if (!RoomForHandOver(RoomNeeded(plan, updaterDir, sourceDir, writes), updaterDir)) return false;
  // Listed before the first folder or name beside a target is made.
  if (!ListSideNames(workDir + FileHandOverLeftovers, plan.SideNames())) {
    WriteLog("%s cannot be written, update_update stays.", WideToAnsi(FileHandOverLeftovers).c_str());
    return false;
  }
  if (!MakeHandOverFolders(plan)) return false;
  for (const UpdaterFile& file : plan.files) {
    if (file.replaces) ClearReadOnlyAttribute(file.target);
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

bool UpdaterFilesInPlace(const std::wstring& sourceDir) {
  for (const UpdaterFile& file : UpdaterFiles(sourceDir, GetModuleDir())) {
    if (!SameFile(file.source, file.target)) return false;
  }
  return true;
}

bool FinishUpdaterHandOver(const std::wstring& sourceDir) {
  const std::wstring batchPath = GetUpdateKernel()->GetWorkDir() + FileUpdateBat;
  return WriteUpdateBatch(sourceDir, batchPath) && StartCountedHandOver(sourceDir, batchPath);
}
