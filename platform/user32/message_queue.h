// The per-thread message queue behind win32_message.h and its wait.
// Internal to the Win32 layer.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "message_source.h"
#include "win32_message.h"

namespace win32 {

class MessageQueue;
using Clock = std::chrono::steady_clock;

// A message sent from another thread, waiting for the owner of the window.
struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  std::atomic<bool> done{false};
  std::shared_ptr<MessageQueue> sender;  // woken when done
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT elapseMs;
  TIMERPROC proc;
  Clock::time_point due;
};

class MessageQueue {
 public:
  explicit MessageQueue(DWORD threadId);
  ~MessageQueue();
  MessageQueue(const MessageQueue&) = delete;
  MessageQueue& operator=(const MessageQueue&) = delete;

  DWORD ThreadId() const { return threadId_; }
  // Wakes the owning thread out of its poll (merges with other wake-ups).
  void Wake();
  // Takes a pending wake-up, without waiting.
  void DrainWake();
  // Waits for a wake-up, the sources' input or the timeout (-1: none).
  // Every waiter looks at the queue after taking the wake-up and before
  // waiting, so a merged or taken wake-up never hides a message.
  void Wait(int timeoutMs);
  // Waits for a wake-up only (a thread waiting for the answer to a send).
  void WaitForWake();

  // Everything below is guarded by `lock`, except `sources`, `focus`,
  // `capture` and `active`, which only the owning thread touches.
  std::mutex lock;
  bool alive = true;
  std::deque<MSG> posted;
  std::deque<MSG> input;  // mouse and keyboard input, after the posted messages
  std::deque<std::shared_ptr<SentMessage>> incoming;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  DWORD lastMessageTime = 0;
  DWORD lastMessagePos = 0;

  std::vector<MessageSource*> sources;
  HWND focus = nullptr;
  HWND capture = nullptr;
  HWND active = nullptr;

 private:
  DWORD threadId_;
  int wakeFd_;
};

// The calling thread's queue, made on first use; dropped when the thread
// ends (its windows go with it, without messages).
std::shared_ptr<MessageQueue> CurrentQueue();
// The queue of a thread of this process, or null.
std::shared_ptr<MessageQueue> QueueOfThread(DWORD threadId);

// Puts a message on a queue; false when the queue's thread has ended.
// The message's point is the cursor position.
bool PostToQueue(const std::shared_ptr<MessageQueue>& queue, HWND hwnd, UINT message,
                 WPARAM wParam, LPARAM lParam);
bool PostToQueue(const std::shared_ptr<MessageQueue>& queue, HWND hwnd, UINT message,
                 WPARAM wParam, LPARAM lParam, POINT pt);
// Puts a mouse or keyboard message on the queue's input queue.
bool PostInputToQueue(const std::shared_ptr<MessageQueue>& queue, HWND hwnd, UINT message,
                      WPARAM wParam, LPARAM lParam, POINT pt);

// Handles the messages other threads have sent to the calling thread.
void HandleIncomingSent(MessageQueue& queue);

// Called when a thread's queue goes away: drops its windows.
void ForgetThreadWindows(DWORD threadId);

}  // namespace win32
