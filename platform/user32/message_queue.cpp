/*
 * Runs one message queue per thread: lists guarded by a mutex, plus an eventfd that wakes the
 * owning thread out of poll. CurrentQueue makes a thread's queue on first use and registers it by
 * thread id so QueueOfThread can find it. A thread_local holder tears the queue down when its
 * thread ends. Posts are appended under the lock and then wake the owner. Sends from other threads
 * are answered in HandleIncomingSent, which then wakes each sender.
 */
#include "message_queue.h"

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <unordered_map>

#include "win32_kernel.h"
#include "window_host.h"
#include "window_table.h"

namespace win32 {

// The eventfd is a counter, so several Wake calls before one DrainWake add up and are taken by a
// single read. EFD_NONBLOCK lets DrainWake return at once when no wake-up is pending.
MessageQueue::MessageQueue(DWORD threadId)
    : threadId_(threadId), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wakeFd_ < 0) std::abort();  // a thread without a wake-up could never wait
}

MessageQueue::~MessageQueue() { ::close(wakeFd_); }

// Only EINTR is retried. A write that fails with EAGAIN means the counter is already full, so a
// wake-up is pending anyway.
void MessageQueue::Wake() {
  uint64_t one = 1;
  while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void MessageQueue::DrainWake() {
  uint64_t count;
  while (::read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
  }
}

// The ready flags are never read: after any return, the caller looks at the sources and the queue
// again. A source with a negative descriptor adds no entry.
void MessageQueue::Wait(int timeoutMs) {
  std::vector<pollfd> fds;
  fds.push_back({wakeFd_, POLLIN, 0});
  for (MessageSource* source : sources) {
    int fd = source->PollFd();
    if (fd >= 0) fds.push_back({fd, POLLIN, 0});
  }
  while (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno == EINTR) {
  }
}

void MessageQueue::WaitForWake() {
  pollfd fd{wakeFd_, POLLIN, 0};
  while (::poll(&fd, 1, -1) < 0 && errno == EINTR) {
  }
}

namespace {

struct QueueRegistry {
  std::mutex lock;
  std::unordered_map<DWORD, std::shared_ptr<MessageQueue>> queues;
};

QueueRegistry& Registry() {
  // Never deleted, so threads that end during static destruction still lock a live mutex.
  static QueueRegistry* registry = new QueueRegistry;  // outlives late threads
  return *registry;
}

// Ends the thread's queue with the thread: senders waiting on it get 0.
struct ThreadQueueHolder {
  std::shared_ptr<MessageQueue> queue;
  ~ThreadQueueHolder() {
    if (!queue) return;
    {
      // The queue leaves the registry first, then alive is cleared under the queue lock. After
      // that, QueueOfThread misses the queue, and Enqueue and SendMessageW refuse it, even through
      // pointers taken earlier. Senders still waiting are released with result 0.
      QueueRegistry& r = Registry();
      std::lock_guard<std::mutex> guard(r.lock);
      r.queues.erase(queue->ThreadId());
    }
    std::deque<std::shared_ptr<SentMessage>> unanswered;
    {
      std::lock_guard<std::mutex> guard(queue->lock);
      queue->alive = false;
      unanswered.swap(queue->incoming);
      queue->posted.clear();
      queue->input.clear();
      queue->timers.clear();
    }
    for (auto& sent : unanswered) {
      sent->done.store(true, std::memory_order_release);
      sent->sender->Wake();
    }
    ForgetThreadWindows(queue->ThreadId());
  }
};

thread_local ThreadQueueHolder t_queue;

}  // namespace

std::shared_ptr<MessageQueue> CurrentQueue() {
  if (!t_queue.queue) {
    auto queue = std::make_shared<MessageQueue>(GetCurrentThreadId());
    QueueRegistry& r = Registry();
    std::lock_guard<std::mutex> guard(r.lock);
    r.queues[queue->ThreadId()] = queue;
    t_queue.queue = queue;
  }
  return t_queue.queue;
}

// The returned shared pointer keeps the queue alive after the lock is released. Posting to it
// fails once its thread has ended.
std::shared_ptr<MessageQueue> QueueOfThread(DWORD threadId) {
  QueueRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.queues.find(threadId);
  return it == r.queues.end() ? nullptr : it->second;
}

bool PostToQueue(const std::shared_ptr<MessageQueue>& queue, HWND hwnd, UINT message,
                 WPARAM wParam, LPARAM lParam) {
  return PostToQueue(queue, hwnd, message, wParam, lParam, CursorPosition());
}

namespace {

// The member pointer picks the posted list or the input list, so both share one body. The wake
// comes after the lock is released, and only when the message was stored.
bool Enqueue(MessageQueue& queue, std::deque<MSG> MessageQueue::*list, HWND hwnd, UINT message,
             WPARAM wParam, LPARAM lParam, POINT pt) {
  {
    std::lock_guard<std::mutex> guard(queue.lock);
    if (!queue.alive) return false;
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = GetTickCount();
    msg.pt = pt;
    (queue.*list).push_back(msg);
  }
  queue.Wake();
  return true;
}

}  // namespace

bool PostToQueue(const std::shared_ptr<MessageQueue>& queue, HWND hwnd, UINT message,
                 WPARAM wParam, LPARAM lParam, POINT pt) {
  return Enqueue(*queue, &MessageQueue::posted, hwnd, message, wParam, lParam, pt);
}

bool PostInputToQueue(const std::shared_ptr<MessageQueue>& queue, HWND hwnd, UINT message,
                      WPARAM wParam, LPARAM lParam, POINT pt) {
  return Enqueue(*queue, &MessageQueue::input, hwnd, message, wParam, lParam, pt);
}

// Takes one message at a time and releases the lock before calling the window procedure, so the
// procedure may post or send to this thread. Sends it adds are answered in the same loop. The
// release store of done pairs with the sender's acquire load, so the sender reads result only
// after it was written.
void HandleIncomingSent(MessageQueue& queue) {
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      std::lock_guard<std::mutex> guard(queue.lock);
      if (queue.incoming.empty()) return;
      sent = queue.incoming.front();
      queue.incoming.pop_front();
    }
    sent->result = CallWindowProcOf(sent->hwnd, sent->message, sent->wParam, sent->lParam);
    sent->done.store(true, std::memory_order_release);
    sent->sender->Wake();
  }
}

void AddMessageSource(MessageSource* source) { CurrentQueue()->sources.push_back(source); }

void RemoveMessageSource(MessageSource* source) {
  auto& sources = CurrentQueue()->sources;
  for (auto it = sources.begin(); it != sources.end(); ++it) {
    if (*it == source) {
      sources.erase(it);
      return;
    }
  }
}

}  // namespace win32
