/*
 * Implements the Win32 message calls over the per-thread MessageQueue. Posting finds the target
 * queue: the caller's own for a null window, the owning thread's for a local window, or another
 * process through PostToProcess. SendMessageW calls the window procedure directly on the owning
 * thread; otherwise it hands a SentMessage to that thread and waits. GetMessageW, PeekMessageW and
 * WaitMessage share TakeMessage, which runs the sources and pending sends, then looks at posted
 * messages, the quit flag, input, paint and due timers in that order. Each caller drains the
 * wake-up before looking, so a wake-up arriving after the look cuts the next wait short.
 */
#include "win32_message.h"

#include <algorithm>
#include <atomic>

#include "message_queue.h"
#include "message_socket.h"
#include "win32_error.h"
#include "win32_kernel.h"
#include "window_host.h"
#include "window_store.h"
#include "window_table.h"

using win32::Clock;
using win32::MessageQueue;

namespace {

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(-1);
// Windows never fires a timer more often than this.
const UINT kMinimumElapseMs = 10;

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
  if (filterMin == 0 && filterMax == 0) return true;
  return message >= filterMin && message <= filterMax;
}

// Used for messages made at the moment of the look (quit, paint, timer), so time and point are
// those of the look.
void Fill(MSG* msg, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  msg->hwnd = hwnd;
  msg->message = message;
  msg->wParam = wParam;
  msg->lParam = lParam;
  msg->time = GetTickCount();
  msg->pt = win32::CursorPosition();
}

// One look for a message, in the order of win32_message.h; false when none.
bool TakeMessage(MessageQueue& queue, MSG* msg, HWND filter, UINT filterMin, UINT filterMax,
                 bool remove) {
  // Iterates a copy, so a Dispatch that adds or removes a source does not break the loop.
  std::vector<win32::MessageSource*> sources = queue.sources;
  for (win32::MessageSource* source : sources) source->Dispatch();
  win32::HandleIncomingSent(queue);

  // Another process changed the Z order or the foreground: the display
  // follows; the windows never see the message.
  bool restack = false;
  {
    // Stacking messages are taken out whatever the filter, even when not removing. The notice runs
    // after the lock is released, and several such messages cause a single notice.
    std::lock_guard<std::mutex> guard(queue.lock);
    auto& posted = queue.posted;
    auto end = std::remove_if(posted.begin(), posted.end(), [](const MSG& m) {
      return m.message == win32::kStackingChangedMessage;
    });
    restack = end != posted.end();
    posted.erase(end, posted.end());
  }
  if (restack) win32::NotifyStackingChanged();

  auto passes = [&](HWND hwnd) {
    if (!filter) return true;
    if (filter == kThreadMessagesOnly) return hwnd == nullptr;
    return hwnd == filter || (hwnd && win32::PassesWindowFilter(hwnd, filter));
  };
  // Time and position are recorded even when peeking. The position packs x into the low word and y
  // into the high word, each cut to 16 bits: pt (100, -2) gives 0xFFFE0064.
  auto take = [&](std::deque<MSG>& list, std::deque<MSG>::iterator it) {
    *msg = *it;
    if (remove) list.erase(it);
    queue.lastMessageTime = msg->time;
    queue.lastMessagePos = static_cast<DWORD>(MAKELONG(static_cast<WORD>(msg->pt.x), static_cast<WORD>(msg->pt.y)));
  };
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    for (auto it = queue.posted.begin(); it != queue.posted.end(); ++it) {
      if (!InRange(it->message, filterMin, filterMax) || !passes(it->hwnd)) continue;
      take(queue.posted, it);
      return true;
    }
    // WM_QUIT comes only once no matching posted message is left, and the window filter does not
    // apply to it.
    if (queue.quit && InRange(WM_QUIT, filterMin, filterMax)) {
      Fill(msg, nullptr, WM_QUIT, static_cast<WPARAM>(queue.quitCode), 0);
      if (remove) queue.quit = false;
      queue.lastMessageTime = msg->time;
      return true;
    }
  }

  // Input, once no posted message is left. A disabled window takes none:
  // input that reaches it (disabled after the input came) is dropped.
  {
    std::lock_guard<std::mutex> guard(queue.lock);  // the window lock may be taken inside it
    auto& input = queue.input;
    for (auto it = input.begin(); it != input.end();) {
      if (!InRange(it->message, filterMin, filterMax) || !passes(it->hwnd)) {
        ++it;
      } else if (!IsWindowEnabled(it->hwnd) || !IsWindowEnabled(GetAncestor(it->hwnd, GA_ROOT))) {
        // Input for a disabled window, or for a window whose root is disabled, is dropped even
        // when the caller only peeks.
        it = input.erase(it);
      } else {
        take(input, it);
        return true;
      }
    }
  }

  // WM_PAINT is never stored: it is made on each look for whatever window FindPaintDue returns,
  // and nothing is removed whatever remove says.
  if (InRange(WM_PAINT, filterMin, filterMax)) {
    if (HWND due = win32::FindPaintDue(queue.ThreadId(), filter)) {
      Fill(msg, due, WM_PAINT, 0, 0);
      return true;
    }
  }

  // Of the due timers, the one due longest wins. Taking it sets the next due time from now, not
  // from the old due time, so a late timer does not fire again to catch up: with 100 ms, due at
  // 1000 and taken at 1250, it is next due at 1350. lParam carries the callback for
  // DispatchMessageW.
  if (InRange(WM_TIMER, filterMin, filterMax)) {
    std::lock_guard<std::mutex> guard(queue.lock);
    Clock::time_point now = Clock::now();
    win32::Timer* earliest = nullptr;
    for (win32::Timer& timer : queue.timers) {
      if (timer.due > now) continue;
      if (!passes(timer.hwnd)) continue;
      if (!earliest || timer.due < earliest->due) earliest = &timer;
    }
    if (earliest) {
      Fill(msg, earliest->hwnd, WM_TIMER, earliest->id,
           reinterpret_cast<LPARAM>(earliest->proc));
      if (remove) earliest->due = now + std::chrono::milliseconds(earliest->elapseMs);
      queue.lastMessageTime = msg->time;
      return true;
    }
  }
  return false;
}

// Milliseconds to the nearest timer (rounded up), -1 when there is none.
int TimeoutToNextTimer(MessageQueue& queue) {
  // Rounding up keeps the wait from ending just before the due time: due in 2.3 ms gives 3. The
  // result is clamped to 0 and to 1 << 30 to fit in int.
  std::lock_guard<std::mutex> guard(queue.lock);
  if (queue.timers.empty()) return -1;
  Clock::time_point next = queue.timers.front().due;
  for (const win32::Timer& timer : queue.timers) next = std::min(next, timer.due);
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
  if (wait < 0) wait = 0;
  return static_cast<int>(std::min<long long>(wait, 1 << 30));
}

bool ValidFilter(HWND filter) {
  return !filter || filter == kThreadMessagesOnly || win32::FindWindowShared(filter) != nullptr;
}

}  // namespace

// Fails both for an unknown thread and for a thread whose queue has ended.
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  auto queue = win32::QueueOfThread(threadId);
  if (!queue || !win32::PostToQueue(queue, nullptr, message, wParam, lParam)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return win32::PostToQueue(win32::CurrentQueue(), nullptr, message, wParam, lParam);
  if (win32::IsOwnHandle(hwnd)) {
    std::shared_ptr<MessageQueue> queue;
    {
      std::lock_guard<std::mutex> guard(win32::WindowsLock());
      win32::Window* window = win32::FindWindowLocked(hwnd);
      // The queue is taken under the window lock but posted to after the lock is released. A
      // window being destroyed takes no messages.
      if (window && !window->destroying) queue = window->queue;
    }
    if (queue && win32::PostToQueue(queue, hwnd, message, wParam, lParam)) return TRUE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // For another process's window, success only means the datagram was sent. The receiving process
  // drops it if the handle is no longer its own.
  auto record = win32::window_store::Load(hwnd);
  if (!record || !win32::PostToProcess(record->processId, hwnd, message, wParam, lParam)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;
}

LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Sending to another process's window is refused. A handle the store knows gives access denied
  // rather than invalid handle.
  if (!win32::IsOwnHandle(hwnd)) {
    SetLastError(win32::window_store::Load(hwnd) ? ERROR_ACCESS_DENIED
                                                 : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  std::shared_ptr<MessageQueue> target;
  {
    std::lock_guard<std::mutex> guard(win32::WindowsLock());
    win32::Window* window = win32::FindWindowLocked(hwnd);
    if (window) target = window->queue;
  }
  if (!target) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (target->ThreadId() == GetCurrentThreadId()) {
    return win32::CallWindowProcOf(hwnd, message, wParam, lParam);
  }

  // Another thread's window: hand it over and wait, answering what is sent
  // to this thread meanwhile (two threads sending to each other must not
  // block each other).
  auto self = win32::CurrentQueue();
  auto sent = std::make_shared<win32::SentMessage>();
  sent->hwnd = hwnd;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = self;
  {
    std::lock_guard<std::mutex> guard(target->lock);
    if (!target->alive) return 0;
    target->incoming.push_back(sent);
  }
  target->Wake();
  // Draining before the done check means a wake-up that comes after the check is not lost. If the
  // target finishes between the check and WaitForWake, its Wake leaves the eventfd readable and
  // the wait returns at once. Incoming sends are answered on each round, so two threads sending to
  // each other both make progress.
  for (;;) {
    self->DrainWake();
    win32::HandleIncomingSent(*self);
    if (sent->done.load(std::memory_order_acquire)) break;
    self->WaitForWake();
  }
  return sent->result;
}

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!ValidFilter(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  auto queue = win32::CurrentQueue();
  for (;;) {
    queue->DrainWake();
    if (TakeMessage(*queue, msg, hwnd, filterMin, filterMax, true)) {
      return msg->message == WM_QUIT ? FALSE : TRUE;
    }
    queue->Wait(TimeoutToNextTimer(*queue));
  }
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (!msg || !ValidFilter(hwnd)) return FALSE;
  auto queue = win32::CurrentQueue();
  queue->DrainWake();
  return TakeMessage(*queue, msg, hwnd, filterMin, filterMax, (removeMsg & PM_REMOVE) != 0);
}

BOOL WaitMessage() {
  auto queue = win32::CurrentQueue();
  queue->DrainWake();
  MSG msg;
  // Looks without removing, yet the look still answers sends and drops stacking messages and input
  // for disabled windows. It waits only when nothing matched.
  if (!TakeMessage(*queue, &msg, nullptr, 0, 0, false)) queue->Wait(TimeoutToNextTimer(*queue));
  return TRUE;
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  // A WM_TIMER carrying a callback in lParam goes to that callback, given the current tick count,
  // instead of the window procedure. Messages without a window are not dispatched.
  if (msg->message == WM_TIMER && msg->lParam) {
    TIMERPROC proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  return win32::CallWindowProcOf(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode) {
  auto queue = win32::CurrentQueue();
  {
    std::lock_guard<std::mutex> guard(queue->lock);
    queue->quit = true;
    queue->quitCode = exitCode;
  }
  queue->Wake();
}

namespace {

// The queue that owns a timer of the window (or of the calling thread).
std::shared_ptr<MessageQueue> TimerQueue(HWND hwnd) {
  // A window's timers live on its own thread's queue, even when set from another thread. Null
  // means the window is unknown or being destroyed.
  if (!hwnd) return win32::CurrentQueue();
  std::lock_guard<std::mutex> guard(win32::WindowsLock());
  win32::Window* window = win32::FindWindowLocked(hwnd);
  return window && !window->destroying ? window->queue : nullptr;
}

}  // namespace

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  // Thread timers set with id 0 get their ids from this counter; the first is 0x7F01.
  static std::atomic<UINT_PTR> nextThreadTimer{0x7F00};
  auto queue = TimerQueue(hwnd);
  if (!queue) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (elapseMs < kMinimumElapseMs) elapseMs = kMinimumElapseMs;
  if (!hwnd && id == 0) id = ++nextThreadTimer;
  {
    std::lock_guard<std::mutex> guard(queue->lock);
    win32::Timer timer{hwnd, id, elapseMs, proc,
                       Clock::now() + std::chrono::milliseconds(elapseMs)};
    // Setting an existing (window, id) pair replaces it and restarts its due time.
    auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                           [&](const win32::Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it != queue->timers.end()) {
      *it = timer;
    } else {
      queue->timers.push_back(timer);
    }
  }
  queue->Wake();  // the wait's timeout changes
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  auto queue = TimerQueue(hwnd);
  if (!queue) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(queue->lock);
  auto it = std::find_if(queue->timers.begin(), queue->timers.end(),
                         [&](const win32::Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == queue->timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  queue->timers.erase(it);
  return TRUE;
}

DWORD GetMessageTime() {
  auto queue = win32::CurrentQueue();
  std::lock_guard<std::mutex> guard(queue->lock);
  return queue->lastMessageTime;
}

DWORD GetMessagePos() {
  auto queue = win32::CurrentQueue();
  std::lock_guard<std::mutex> guard(queue->lock);
  return queue->lastMessagePos;
}
