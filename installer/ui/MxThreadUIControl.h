// The nested message loop that a waiting install step runs on the UI
// thread while its worker works, and the worker's way to end it.
//
// Every wait is paired with one stop: the n-th RunMessageLoop ends once the
// n-th QuitMessageLoop has been asked for (or when WM_QUIT arrives). So a
// worker that stops before the UI thread has entered the loop still ends
// that wait, and a stop that comes late for an earlier wait (one that
// WM_QUIT already ended) is absorbed by that wait and never ends a later
// one. The steps keep the pairing: one worker, one wait, one stop.
#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "IThreadUIControl.h"

class MxThreadUIControl final : public IThreadUIControl {
 public:
  MxThreadUIControl();

  // UI thread: pumps messages until this wait's stop or WM_QUIT (taken, not
  // passed on), then logs "out of thread".
  void RunMessageLoop() override;
  // Any thread: asks the current (or next) wait to stop and wakes the UI
  // thread with an empty message, so the wait ends without waiting for the
  // next timer tick.
  void QuitMessageLoop() override;

 private:
  std::atomic<uint64_t> stopsRequested_{0};  // written by workers
  uint64_t waitsBegun_ = 0;                  // UI thread only
  std::atomic<DWORD> uiThread_;
};

// The process-wide control, made on the first call (UI thread only) and
// deleted at process exit.
IThreadUIControl* GetThreadUIControl();
