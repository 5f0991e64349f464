#include "MxInstallThreadWorker.h"

#include <list>

#include <boost/bind/bind.hpp>
#include <boost/function.hpp>
#include <boost/thread/thread.hpp>

#include "Constants.h"
#include "StringConvert.h"
#include "FileHelpers.h"
#include "FileReplace.h"
#include "HttpClient.h"
#include "IInstallKernel.h"
#include "Log.h"
#include "MxInstallProgress.h"
#include "SevenZipException.h"
#include "SevenZipExtractor.h"
#include "SevenZipLoader.h"
#include "SideNames.h"
#include "ThreadUIControlHolder.h"
#include <windows.h>

namespace {

// Cleared by the first progress call that starts the download phase; one
// package download per process. Touched by the download thread only.
bool firstDownloadProgress = true;

// Starts fn on a detached thread.
void StartDetached(const boost::function<void()>& fn) {
  boost::thread worker(fn);
  worker.detach();
}

}  // namespace

void OnDownloadProgress(double totalBytes, double doneBytes) {
  if (totalBytes == 0 || doneBytes == 0)
    return;
  MxInstallProgress* progress = GetInstallProgress();
  if (firstDownloadProgress) {
    progress->StartPhase(ProgressTextDownload, 0, 0.5, totalBytes);
    progress->SetTotalBytes(totalBytes);
    firstDownloadProgress = false;
    return;
  }
  progress->SetDone(doneBytes);
  progress->SetDoneBytes(doneBytes);
}

// ---- download ----

MxPackageDownloadWorker::MxPackageDownloadWorker(const std::string& packageUrl,
                                                 const std::string& targetFile, long long limit)
    : url(packageUrl), file(targetFile), maxBytes(limit) {}

void MxPackageDownloadWorker::Run() {
  StartDetached(boost::bind(&MxPackageDownloadWorker::DownloadProc, this));
}

void MxPackageDownloadWorker::DownloadProc() {
  std::wstring dir = GetParentDir(AnsiToWide(file));
  if (url.empty() || !DirectoryExists(dir)) {
    std::string ansiDir = WideToAnsi(dir);
    SignalWorkerDone(InstallObjectMissing);
    WriteLog("download directory is not exists in download worker: %s .", ansiDir.c_str());
    return;
  }
  // Whether the file is complete is decided by the waiting step's MD5
  // comparison, which also accepts a resumed transfer.
  transferComplete = DownloadFile(url, file, OnDownloadProgress, maxBytes);
  GetInstallProgress()->SetDownloadFinished();
  SignalWorkerDone(0);
}

// ---- extraction ----

MxPackageUnzipWorker::MxPackageUnzipWorker(const std::string& package, const std::string& target)
    : packagePath(package), targetDir(target) {}

void MxPackageUnzipWorker::Run() {
  StartDetached(boost::bind(&MxPackageUnzipWorker::UnzipProc, this));
}

void MxPackageUnzipWorker::UnzipProc() {
  std::wstring package = AnsiToWide(packagePath);
  if (!FileExists(package)) {
    WriteLog("download package is not exists: %s .", packagePath.c_str());
    SignalWorkerDone(InstallObjectMissing);
    return;
  }
  std::wstring target = AnsiToWide(targetDir);
  if (!DirectoryExists(target)) {
    WriteLog("extract directory is not exists: %s .", targetDir.c_str());
    SignalWorkerDone(InstallObjectMissing);
    return;
  }
  // Named the extended-length way: the folder lies deeper than the install
  // directory, so items whose final paths are legal may pass MAX_PATH here.
  std::wstring extractDir = ExtendedLengthPath(GetParentDir(package) + GetFileStem(package)) + L"\\";
  bool moved = false;
  try {
    // Only this package's files may reach the install directory: whatever
    // an earlier attempt left in the folder goes first.
    if (DirectoryExists(extractDir))
      DeleteDirectoryTree(RemoveBackslash(extractDir));
    if (DirectoryExists(extractDir)) {
      WriteLog("extract directory cannot be emptied: %s .", WideToAnsi(extractDir).c_str());
    } else {
      CreateDirectories(extractDir);
      ExtractPackage(extractDir);
      std::wstring::size_type at;
      while ((at = target.find(L'/')) != std::wstring::npos)
        target[at] = L'\\';
      // What a kill leaves beside the targets is listed in the work folder,
      // beside the package, for the next start of either program to remove.
      moved = MoveExtractedFiles(extractDir, target, GetParentDir(package) + FileInstallLeftovers);
    }
  } catch (const SevenZip::SevenZipException& error) {
    WriteLog("SevenZip Extract Error");
    WriteLog("%s", WideToAnsi(error.Message()).c_str());
  } catch (...) {
    WriteLog("SevenZip Extract Error");
  }
  if (!moved) {
    // A failed unpacking leaves neither its partial tree nor its package:
    // the package passed its check, yet a later run would only fetch it again.
    try {
      DeleteDirectoryTree(RemoveBackslash(extractDir));
    } catch (...) {
    }
    DeleteFileW(package.c_str());
    UnlistPackage(GetParentDir(package) + FileInstallLeftovers, package);
    SignalWorkerDone(InstallUnzipFailed);
    return;
  }
  SignalWorkerDone(0);
}

void MxPackageUnzipWorker::ExtractPackage(const std::wstring& extractDir) {
  SevenZip::SevenZipLoader loader;  // frees the library when it goes away
  loader.LoadDll(L"7z.dll");
  SevenZip::SevenZipExtractor extractor(loader, AnsiToWide(packagePath), SevenZip::FormatSevenZip);
  extractor.ExtractArchive(extractDir, this);
}

void MxPackageUnzipWorker::OnExtractProgress(bool start, uint64_t value) {
  MxInstallProgress* progress = GetInstallProgress();
  if (start)
    progress->StartPhase(ProgressTextUnzip, 0.5, 0.45, static_cast<double>(value));
  else
    progress->SetDone(static_cast<double>(value));
}

bool MxPackageUnzipWorker::MoveExtractedFiles(const std::wstring& sourceDir, const std::wstring& targetDir,
                                              const std::wstring& listPath) {
  std::vector<std::wstring> folders;
  std::vector<FileMove> moves;
  TreeMoves(sourceDir, targetDir, &folders, &moves);
  // Every final path first: one that cannot be placed (past MAX_PATH, a
  // folder that cannot be made, a device name) or a file that cannot be
  // replaced now (in use) and nothing is moved.
  if (!CanReplaceFiles(folders, moves))
    return false;
  // Each new file lies beside its target before any target is replaced:
  // a failure (a full disk) leaves the install folder as it was. Only the
  // file replaced loses a read-only attribute; the one moved in keeps what
  // the package gave it.
  ReplaceFailure failure;
  if (!ReplaceFiles(folders, moves, false, listPath, &failure)) {
    WriteLog("failed to move extracted file: %s, errorCode: %lu .", WideToAnsi(failure.target).c_str(),
             static_cast<unsigned long>(failure.error));
    return false;
  }
  return true;
}

// ---- deletion of a directory tree ----

MxInstallDeleteDirsWorker::MxInstallDeleteDirsWorker(const std::wstring& directory) : dir(directory) {}

void MxInstallDeleteDirsWorker::Run() {
  StartDetached(boost::bind(&MxInstallDeleteDirsWorker::DeleteDirsProc, this));
}

void MxInstallDeleteDirsWorker::DeleteDirsProc() {
  if (!DirectoryExists(dir)) {
    SignalWorkerDone(InstallObjectMissing);
    return;
  }
  // Read-only files and folders lose the attribute first, which Windows
  // requires before it deletes them; a file in use stays.
  std::vector<std::wstring> files;
  ListFiles(dir, files, L"*.*");
  for (const std::wstring& file : files)
    DeleteFileEvenIfReadOnly(file);
  std::vector<std::wstring> dirs = ListDirectories(dir);
  for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
    ClearReadOnlyAttribute(*it);
    RemoveDirectoryW(it->c_str());
  }
  SignalWorkerDone(0);
}
