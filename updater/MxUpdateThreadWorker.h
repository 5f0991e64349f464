// The updater's workers: the main and delta packages are downloaded and
// unpacked on detached threads while the UI thread keeps pumping its
// messages. A worker reports its end once through SignalUpdateWorkerDone;
// the package step that started it waits for that in WaitForUpdateWorker.
//
//   DownloadTask task = {...};
//   SetDownloadPhase(task.base, task.share);      // downloads only
//   MxUpdateDownloadWorker worker(task);
//   int code = RunUpdateWorker(worker, &stopped);
#pragma once

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "ISevenZipExtractProgressCallBack.h"

// What a worker is to do. A download: source the URL (UTF-8), target the
// package file (ANSI code page). An unpacking: source the package file,
// target the directory to unpack into (both ANSI code page). base and share
// are the worker's band of the progress bar (fractions of the whole), kept
// in double precision so that the ends of bands such as 0.95 + 0.04 come
// out whole (in single precision the bar would stop one point short). A
// download writes at most maxBytes (the announced size; -1 for no bound).
struct DownloadTask {
  std::string source;
  std::string target;
  bool showProgress = false;
  double base = 0;
  double share = 0;
  long long maxBytes = -1;
};

// Codes a worker reports.
const int32_t UpdateWorkerDone = 0;
const int32_t UpdateWorkerDownloadFailed = 1;
const int32_t UpdateWorkerExtractFailed = 2;
const int32_t UpdateWorkerInputMissing = 8;

// Status texts of the two phases.
extern const std::wstring UpdateStatusDownload;
extern const std::wstring UpdateStatusUnzip;

class MxUpdateThreadWorker {
 public:
  // Starts the body on a new detached thread and returns at once.
  virtual void Run() = 0;

 protected:
  ~MxUpdateThreadWorker() = default;
};

class MxUpdateDownloadWorker : public MxUpdateThreadWorker {
 public:
  explicit MxUpdateDownloadWorker(const DownloadTask& task);
  void Run() override;

 private:
  void UpdateDownloadProc();

  DownloadTask task;
};

class MxUpdateUnzipWorker : public MxUpdateThreadWorker, public ISevenZipExtractProgressCallBack {
 public:
  explicit MxUpdateUnzipWorker(const DownloadTask& task);
  void Run() override;
  void OnExtractProgress(bool start, uint64_t value) override;

 private:
  void UpdateUnzipProc();
  void ExtractUpdatePackage(const std::wstring& extractDir);

  DownloadTask task;
};

// The process-wide completion record, reused by every worker of the run.
// Every member is guarded by `lock`.
struct UpdateWorkerState {
  std::mutex lock;
  std::condition_variable signalled;
  bool done = false;
  int32_t code = 0;
  // The UI thread that waits, woken by a signal.
  DWORD waitingThread = 0;
  // The wait was ended by WM_QUIT: the running download is to give up.
  bool stopRequested = false;

  // Pumps the calling (UI) thread's messages until the current worker has
  // signalled (true) or WM_QUIT arrives (false). A signal given before the
  // wait began ends it at once.
  bool WaitForUpdateWorker();
  // Blocks, without pumping, until the current worker has signalled.
  void WaitUntilSignalled();
};

// The process-wide record, made on first use (first by the UI thread,
// before any worker starts); it goes at process exit, or after that once a
// signal still running has ended.
UpdateWorkerState* GetUpdateWorkerState();

// A new worker is about to start: its completion is still to come. Called
// on the UI thread before the worker's Run, so that a completion before the
// wait is kept and an earlier worker's completion never counts.
void PrepareUpdateWorker();

// Called once at the end of every worker body: stores the code, marks the
// worker done and wakes the waiting UI thread. The record stays alive until
// the call returns, even when the UI thread ends the process meanwhile.
void SignalUpdateWorkerDone(int32_t code);

// True while a stop has been asked of the running worker.
bool UpdateWorkerStopRequested();

// Prepares, runs and waits for one worker. When WM_QUIT ends the wait early
// (a click on close or cancel), the worker is asked to stop, waited for
// without pumping (it uses its object and task until it has signalled), and
// *stopped is set; the code then is the worker's own, which the caller must
// not take as success.
int32_t RunUpdateWorker(MxUpdateThreadWorker& worker, bool* stopped);

// The band of the next download: stored before its worker starts; also
// makes the next progress report start a new phase.
void SetDownloadPhase(double base, double share);

// The download's progress function (runs on the download thread).
void OnUpdateDownloadProgress(double total, double done);
