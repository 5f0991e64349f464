// The install workers: each runs one long step (download, extraction,
// deletion of a directory) on a detached thread of its own and reports its
// end through SignalWorkerDone.
#pragma once

#include <string>

#include "ISevenZipExtractProgressCallBack.h"

class MxInstallThreadWorker {
 public:
  // Starts the body on a new detached thread and returns at once.
  virtual void Run() = 0;

 protected:
  ~MxInstallThreadWorker() = default;
};

// Downloads url into file (ANSI code page), resuming a partial file; the
// file never grows beyond maxBytes (the announced size; 0 or less: no bound).
class MxPackageDownloadWorker : public MxInstallThreadWorker {
 public:
  MxPackageDownloadWorker(const std::string& url, const std::string& file, long long maxBytes = -1);
  void Run() override;
  // After the worker has signalled: true when the server's whole answer
  // arrived (status 200), false when the transfer failed or was cut, or
  // gave a resumed part.
  bool TransferComplete() const { return transferComplete; }

 private:
  void DownloadProc();

  std::string url;
  std::string file;
  long long maxBytes;
  bool transferComplete = false;
};

// Extracts the package into an empty folder beside itself, then moves what
// it holds into the target directory. Both paths are in the ANSI code page.
// A failed extraction or move removes the folder and the package.
class MxPackageUnzipWorker : public MxInstallThreadWorker, public ISevenZipExtractProgressCallBack {
 public:
  MxPackageUnzipWorker(const std::string& packagePath, const std::string& targetDir);
  void Run() override;
  void OnExtractProgress(bool start, uint64_t value) override;

  // Moves every file below sourceDir to the same place below targetDir,
  // replacing a file that is already there (read-only or not). First every
  // final path is checked: when one cannot be placed (past MAX_PATH, a
  // folder that cannot be made) nothing is moved. Stops at the first file
  // that cannot be moved (in use). Each failure logs the path with its
  // error and returns false. The names beside the targets are listed at
  // listPath while they are there.
  static bool MoveExtractedFiles(const std::wstring& sourceDir, const std::wstring& targetDir,
                                 const std::wstring& listPath);

 private:
  void UnzipProc();
  void ExtractPackage(const std::wstring& extractDir);

  std::string packagePath;
  std::string targetDir;
};

// Empties and removes a directory tree.
class MxInstallDeleteDirsWorker : public MxInstallThreadWorker {
 public:
  explicit MxInstallDeleteDirsWorker(const std::wstring& dir);
  void Run() override;

 private:
  void DeleteDirsProc();

  std::wstring dir;
};

// The download's progress function: the first call with both figures
// starts the download phase, later calls move it.
void OnDownloadProgress(double totalBytes, double doneBytes);
