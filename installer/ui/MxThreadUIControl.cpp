#include "MxThreadUIControl.h"

#include "Log.h"
#include "UIlib.h"

namespace {

MxThreadUIControl* g_threadUIControl = nullptr;

// Deletes the process-wide control at process exit; set up at start-up,
// does nothing when the control was never made.
struct ThreadUIControlCleanUp {
  ~ThreadUIControlCleanUp() {
    delete g_threadUIControl;
    g_threadUIControl = nullptr;
  }
} g_threadUIControlCleanUp;

// Gives the calling thread its message queue if it has none yet, so that
// the wake-up of a stop always has a queue to go to.
void EnsureMessageQueue() {
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
}

}  // namespace

MxThreadUIControl::MxThreadUIControl() : uiThread_(GetCurrentThreadId()) { EnsureMessageQueue(); }

void MxThreadUIControl::RunMessageLoop() {
  // This wait ends with stop number `ticket` + 1, whenever it was asked for.
  const uint64_t ticket = waitsBegun_++;
  uiThread_.store(GetCurrentThreadId());
  EnsureMessageQueue();  // before the first look at the stops
  MSG msg;
  while (stopsRequested_.load(std::memory_order_acquire) <= ticket) {
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) break;  // WM_QUIT ends the wait here
    if (!DuiLib::CPaintManagerUI::TranslateMessage(&msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  WriteLog("out of thread");
}

void MxThreadUIControl::QuitMessageLoop() {
  stopsRequested_.fetch_add(1, std::memory_order_release);
  PostThreadMessageW(uiThread_.load(), WM_NULL, 0, 0);
}

IThreadUIControl* GetThreadUIControl() {
  if (!g_threadUIControl) g_threadUIControl = new MxThreadUIControl;
  return g_threadUIControl;
}
