// The process-wide record through which a worker thread hands its result to
// the step that waits for it on the UI thread, and ends that step's nested
// message loop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "IThreadUIControl.h"

class MxInstallThreadWorker;

struct ThreadUIControlHolder {
  IThreadUIControl* control = nullptr;
  std::atomic<int32_t> result{0};

  // Whether the worker of the current wait has signalled. Lets a step wait
  // for its worker without a control, and keeps the worker object alive
  // until its thread is done with it whatever ended the nested loop.
  std::mutex signalLock;
  std::condition_variable signalled;
  bool done = false;
};

// The process-wide holder, made on first use.
ThreadUIControlHolder* GetThreadUIControlHolder();

// Called by a worker's body when it ends: stores the result, then asks the
// nested message loop to stop.
void SignalWorkerDone(int result);

// Starts the worker's thread and waits on the UI thread until its body has
// signalled: in the control's nested message loop when a control is
// registered, otherwise by blocking. Returns the worker's result.
int RunWorkerAndWait(MxInstallThreadWorker& worker);
