#include "ThreadUIControlHolder.h"

#include "MxInstallThreadWorker.h"

void SignalWorkerDone(int result) {
  ThreadUIControlHolder* holder = GetThreadUIControlHolder();
  holder->result.store(result);
  if (holder->control != nullptr)
    holder->control->QuitMessageLoop();
  std::lock_guard<std::mutex> guard(holder->signalLock);
  holder->done = true;
  holder->signalled.notify_all();
}

int RunWorkerAndWait(MxInstallThreadWorker& worker) {
  ThreadUIControlHolder* holder = GetThreadUIControlHolder();
  {
    std::lock_guard<std::mutex> guard(holder->signalLock);
    holder->done = false;
  }
  worker.Run();
  if (holder->control != nullptr)
    holder->control->RunMessageLoop();
  // The nested loop also ends on WM_QUIT; the worker object must outlive its
  // thread's use of it either way.
  std::unique_lock<std::mutex> guard(holder->signalLock);
  holder->signalled.wait(guard, [holder] { return holder->done; });
  return holder->result.load();
}
