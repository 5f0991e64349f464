#include "MxUpdateThreadWorker.h"

#include <atomic>
#include <memory>

#include <boost/bind/bind.hpp>
#include <boost/function.hpp>
#include <boost/thread/thread.hpp>

#include "FileHelpers.h"
#include "Log.h"
#include "MxUpdateProgress.h"
#include "SevenZipException.h"
#include "SevenZipExtractor.h"
#include "SevenZipLoader.h"
#include "StringConvert.h"
#include "UIlib.h"
#include "UpdateDownload.h"

const std::wstring UpdateStatusDownload = L"正在下载安装包，请稍等……";
const std::wstring UpdateStatusUnzip = L"正在解压，请稍等……";

namespace {

// Made on first use (on the UI thread, before any worker starts); the
// process's reference goes at exit. A worker holds one of its own while it
// signals, so a UI thread that sees the signal and ends the process never
// frees the record under it.
class SharedUpdateWorkerState {
 public:
  const std::shared_ptr<UpdateWorkerState>& Get() {
    if (!state_) state_ = std::make_shared<UpdateWorkerState>();
    return state_;
  }

 private:
  std::shared_ptr<UpdateWorkerState> state_;
};

SharedUpdateWorkerState g_updateWorkerState;

// The band of the running download, and whether its next report is its
// first. Written by the UI thread before the worker starts.
std::atomic<double> downloadPhaseBase{0};
std::atomic<double> downloadPhaseShare{0};
std::atomic<bool> downloadPhaseFirstCall{true};

void StartDetached(const boost::function<void()>& body) {
  boost::thread worker(body);
  worker.detach();
}

}  // namespace

// ---- completion ----

UpdateWorkerState* GetUpdateWorkerState() { return g_updateWorkerState.Get().get(); }

void PrepareUpdateWorker() {
  // The waiting thread needs its message queue before the worker can
  // signal: a PostThreadMessageW to a thread without one is lost.
  MSG msg;
  PeekMessageW(&msg, NULL, WM_USER, WM_USER, PM_NOREMOVE);
  UpdateWorkerState* state = GetUpdateWorkerState();
  std::lock_guard<std::mutex> guard(state->lock);
  state->done = false;
  state->stopRequested = false;
  state->waitingThread = GetCurrentThreadId();
}

void SignalUpdateWorkerDone(int32_t code) {
  // Taken before `done` is set, while the UI thread still waits for it.
  const std::shared_ptr<UpdateWorkerState> state = g_updateWorkerState.Get();
  DWORD waiting;
  {
    std::lock_guard<std::mutex> guard(state->lock);
    state->code = code;
    state->done = true;
    waiting = state->waitingThread;
  }
  state->signalled.notify_all();
  // Wakes a GetMessageW that would otherwise sleep until the next timer tick.
  if (waiting != 0) PostThreadMessageW(waiting, WM_NULL, 0, 0);
}

bool UpdateWorkerStopRequested() {
  UpdateWorkerState* state = GetUpdateWorkerState();
  std::lock_guard<std::mutex> guard(state->lock);
  return state->stopRequested;
}

bool UpdateWorkerState::WaitForUpdateWorker() {
  bool signalledNow;
  {
    std::lock_guard<std::mutex> guard(lock);
    signalledNow = done;
  }
  bool quit = false;
  MSG msg;
  while (!signalledNow) {
    if (GetMessageW(&msg, NULL, 0, 0) <= 0) {
      quit = true;
      break;
    }
    if (!DuiLib::CPaintManagerUI::TranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    std::lock_guard<std::mutex> guard(lock);
    signalledNow = done;
  }
  WriteLog("out of thread");
  return !quit;
}

void UpdateWorkerState::WaitUntilSignalled() {
  std::unique_lock<std::mutex> guard(lock);
  signalled.wait(guard, [this] { return done; });
}

int32_t RunUpdateWorker(MxUpdateThreadWorker& worker, bool* stopped) {
  UpdateWorkerState* state = GetUpdateWorkerState();
  PrepareUpdateWorker();
  worker.Run();
  *stopped = !state->WaitForUpdateWorker();
  if (*stopped) {
    {
      std::lock_guard<std::mutex> guard(state->lock);
      state->stopRequested = true;
    }
    state->WaitUntilSignalled();
  }
  std::lock_guard<std::mutex> guard(state->lock);
  return state->code;
}

// ---- download ----

void SetDownloadPhase(double base, double share) {
  downloadPhaseBase = base;
  downloadPhaseShare = share;
  downloadPhaseFirstCall = true;
}

void OnUpdateDownloadProgress(double total, double done) {
  if (total == 0 || done == 0) return;
  if (downloadPhaseFirstCall) {
    GetUpdateProgress()->SetPhase(downloadPhaseBase, downloadPhaseShare, (uint64_t)total, UpdateStatusDownload);
    downloadPhaseFirstCall = false;
    return;
  }
  GetUpdateProgress()->SetPhaseDone((uint64_t)done);
}

MxUpdateDownloadWorker::MxUpdateDownloadWorker(const DownloadTask& downloadTask) : task(downloadTask) {}

void MxUpdateDownloadWorker::Run() {
  StartDetached(boost::bind(&MxUpdateDownloadWorker::UpdateDownloadProc, this));
}

void MxUpdateDownloadWorker::UpdateDownloadProc() {
  std::wstring dir = GetParentDir(AnsiToWide(task.target));
  if (!DirectoryExists(dir)) CreateDirectories(dir);
  if (task.source.empty() || !DirectoryExists(dir)) {
    WriteLog("download directory is not exists in download worker: %s .", WideToAnsi(dir).c_str());
    SignalUpdateWorkerDone(UpdateWorkerInputMissing);
    return;
  }
  bool ok = DownloadToFile(task.source, task.target, task.showProgress ? OnUpdateDownloadProgress : NULL,
                           task.maxBytes);
  SignalUpdateWorkerDone(ok ? UpdateWorkerDone : UpdateWorkerDownloadFailed);
}

// ---- extraction ----

MxUpdateUnzipWorker::MxUpdateUnzipWorker(const DownloadTask& unzipTask) : task(unzipTask) {}

void MxUpdateUnzipWorker::Run() {
  StartDetached(boost::bind(&MxUpdateUnzipWorker::UpdateUnzipProc, this));
}

void MxUpdateUnzipWorker::UpdateUnzipProc() {
  if (!FileExists(AnsiToWide(task.source))) {
    WriteLog("download package is not exists: %s .", task.source.c_str());
    SignalUpdateWorkerDone(UpdateWorkerInputMissing);
    return;
  }
  std::wstring target = AnsiToWide(task.target);
  if (!DirectoryExists(target)) {
    WriteLog("extract directory is not exists: %s .", task.target.c_str());
    SignalUpdateWorkerDone(UpdateWorkerInputMissing);
    return;
  }
  try {
    ExtractUpdatePackage(target);
  } catch (const SevenZip::SevenZipException& error) {
    // Then the extractor's own words, which name the item.
    WriteLog("SevenZip Extract Error");
    WriteLog("%s", WideToAnsi(error.Message()).c_str());
    SignalUpdateWorkerDone(UpdateWorkerExtractFailed);
    return;
  } catch (...) {
    WriteLog("SevenZip Extract Error");
    SignalUpdateWorkerDone(UpdateWorkerExtractFailed);
    return;
  }
  SignalUpdateWorkerDone(UpdateWorkerDone);
}

void MxUpdateUnzipWorker::ExtractUpdatePackage(const std::wstring& extractDir) {
  SevenZip::SevenZipLoader loader;  // frees the library on every path
  loader.LoadDll(L"7z.dll");
  SevenZip::SevenZipExtractor extractor(loader, AnsiToWide(task.source), SevenZip::FormatSevenZip);
  extractor.ExtractArchive(extractDir, task.showProgress ? this : NULL);
}

void MxUpdateUnzipWorker::OnExtractProgress(bool start, uint64_t value) {
  if (start)
    GetUpdateProgress()->SetPhase(task.base, task.share, value, UpdateStatusUnzip);
  else
    GetUpdateProgress()->SetPhaseDone(value);
}
