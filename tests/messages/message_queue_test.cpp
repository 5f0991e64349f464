// The per-thread queue: order of retrieval, WM_QUIT, filters, posting and
// sending between threads, timers in nested loops.
#include <windows.h>

#include <atomic>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "message_source.h"
#include "window_host.h"
#include "recording_window.h"

namespace {

using messagetest::MakeWindow;
using messagetest::Recorder;

class MessageQueueTest : public messagetest::RecordingTest {
 protected:

  // Takes every message there is without waiting; WM_QUIT included.
  static std::vector<MSG> Drain(HWND filter = nullptr, UINT min = 0, UINT max = 0) {
    std::vector<MSG> out;
    MSG msg;
    while (PeekMessageW(&msg, filter, min, max, PM_REMOVE)) out.push_back(msg);
    return out;
  }
};

// Whether the thread is blocked in poll, from the system call it is in
// (true when the system does not tell).
bool BlockedInPoll(DWORD threadId) {
  std::string path = "/proc/self/task/" + std::to_string(threadId) + "/syscall";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  char text[32] = {};
  ssize_t got = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (got <= 0) return false;
  long number = std::strtol(text, nullptr, 10);
  return number == SYS_poll || number == SYS_ppoll;
}

// Spins until the thread blocks in poll (there is nothing to wait on for
// that); false when it has not within a few seconds.
bool WaitUntilBlockedInPoll(DWORD threadId) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!BlockedInPoll(threadId)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST_F(MessageQueueTest, PostedMessagesComeInOrderAndQuitComesLast) {
  HWND hwnd = MakeWindow();
  ASSERT_NE(hwnd, nullptr);
  ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 1, 1, 0));
  PostQuitMessage(7);  // asked for before the others, delivered after them
  ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 2, 2, 0));
  ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 3, 3, 0));
  ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 4, 4, 0));

  MSG msg;
  std::vector<UINT> got;
  BOOL r;
  while ((r = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
    ASSERT_NE(r, -1);
    got.push_back(msg.message);
    EXPECT_EQ(msg.wParam, msg.message - WM_USER);
    EXPECT_EQ(msg.hwnd, msg.message <= WM_USER + 2 ? hwnd : nullptr);
  }
  EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4}));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
  // The quit message is taken once.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(hwnd);
}

TEST_F(MessageQueueTest, FiltersSelectWindowRangeAndThreadMessages) {
  HWND a = MakeWindow(L"a");
  HWND b = MakeWindow(L"b");
  HWND child = MakeWindow(L"child", WS_CHILD, a);
  ASSERT_TRUE(a && b && child);
  Drain();  // creation leaves nothing posted, but be sure
  PostMessageW(b, WM_USER + 1, 0, 0);
  PostMessageW(child, WM_USER + 2, 0, 0);
  PostMessageW(nullptr, WM_USER + 3, 0, 0);
  PostMessageW(a, WM_APP + 1, 0, 0);

  MSG msg;
  // PM_NOREMOVE leaves the message where it is.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
  // A window filter takes the window's and its children's messages.
  ASSERT_TRUE(PeekMessageW(&msg, a, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, child);
  // (HWND)-1 takes only thread messages; a range takes only its numbers.
  ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 3));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_APP, WM_APP + 10, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, a);
  auto rest = Drain();
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].hwnd, b);
  // A filter window that does not exist is an error.
  EXPECT_EQ(GetMessageW(&msg, reinterpret_cast<HWND>(0x123450), 0, 0), -1);
  DestroyWindow(a);
  DestroyWindow(b);
}

TEST_F(MessageQueueTest, PostFromAnotherThreadWakesGetMessage) {
  HWND hwnd = MakeWindow();
  ASSERT_NE(hwnd, nullptr);
  DWORD self = GetCurrentThreadId();
  std::promise<void> waiting;
  bool sawItBlocked = false;
  // The poster waits until this thread is blocked in its wait, then posts
  // one window message and one thread message.
  std::thread poster([&] {
    waiting.get_future().wait();
    sawItBlocked = WaitUntilBlockedInPoll(self);
    PostMessageW(hwnd, WM_USER + 9, 9, 0);
    PostThreadMessageW(self, WM_USER + 10, 10, 0);
  });
  waiting.set_value();
  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 9));
  EXPECT_EQ(msg.hwnd, hwnd);
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 10));
  poster.join();
  EXPECT_TRUE(sawItBlocked);
  // A thread that never asked for a queue cannot be posted to.
  std::thread([] {}).join();
  EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0u, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
  DestroyWindow(hwnd);
}

TEST_F(MessageQueueTest, SendMessageRunsOnTheOwnerThreadAndReturnsItsAnswer) {
  HWND hwnd = MakeWindow();
  ASSERT_NE(hwnd, nullptr);
  DWORD owner = GetCurrentThreadId();
  Recorder::Instance().SetHook([](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    if (message != WM_USER + 20) return false;
    *result = static_cast<LRESULT>(wParam * 2);
    return true;
  });
  // Same thread: called directly.
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 20, 21, 0), 42);

  // Another thread: the owner handles it while it waits in GetMessageW,
  // and the sender gets the answer; the owner then gets the posted message.
  std::thread sender([&] {
    LRESULT r = SendMessageW(hwnd, WM_USER + 20, 50, 0);
    PostMessageW(hwnd, WM_USER + 21, static_cast<WPARAM>(r), 0);
  });
  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 21));
  EXPECT_EQ(msg.wParam, 100u);
  sender.join();
  auto sent = Recorder::Instance().Of(WM_USER + 20, hwnd);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].threadId, owner);
  DestroyWindow(hwnd);
}

TEST_F(MessageQueueTest, TwoThreadsSendingToEachOtherBothGetAnswers) {
  // Each thread owns a window and sends to the other's at the same time;
  // a thread waiting for its answer handles what is sent to it meanwhile.
  Recorder::Instance().SetHook([](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    if (message != WM_USER + 40) return false;
    *result = static_cast<LRESULT>(wParam + 1);
    return true;
  });
  std::promise<HWND> otherWindow;
  std::promise<HWND> mineForOther;
  std::promise<LRESULT> otherGot;
  std::thread other([&] {
    HWND own = MakeWindow(L"other");
    otherWindow.set_value(own);
    HWND target = mineForOther.get_future().get();
    otherGot.set_value(SendMessageW(target, WM_USER + 40, 10, 0));
    // Stay until the main thread's send has been answered.
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(own);
  });
  HWND mine = MakeWindow(L"mine");
  HWND theirs = otherWindow.get_future().get();
  mineForOther.set_value(mine);
  EXPECT_EQ(SendMessageW(theirs, WM_USER + 40, 20, 0), 21);
  EXPECT_EQ(otherGot.get_future().get(), 11);
  PostThreadMessageW(GetWindowThreadProcessId(theirs, nullptr), WM_QUIT, 0, 0);
  other.join();
  DestroyWindow(mine);
}

TEST_F(MessageQueueTest, SendToAThreadThatEndsReturnsZero) {
  std::promise<HWND> made;
  std::promise<void> release;
  std::thread owner([&] {
    made.set_value(MakeWindow());
    release.get_future().wait();  // never looks at its queue
  });
  HWND hwnd = made.get_future().get();
  ASSERT_NE(hwnd, nullptr);
  std::future<LRESULT> answer =
      std::async(std::launch::async, [&] { return SendMessageW(hwnd, WM_USER + 30, 0, 0); });
  release.set_value();
  owner.join();
  EXPECT_EQ(answer.get(), 0);
  EXPECT_FALSE(IsWindow(hwnd));  // its thread took the window with it
}

TEST_F(MessageQueueTest, TimersFireInsideANestedLoopAndStopWhenKilled) {
  HWND hwnd = MakeWindow();
  ASSERT_NE(hwnd, nullptr);
  // The outer loop dispatches; the handler of WM_USER runs a nested loop
  // that ends after three ticks of timer 3025, killing it.
  int ticks = 0;
  int nestedTicks = 0;
  Recorder::Instance().SetHook([&](HWND w, UINT message, WPARAM wParam, LPARAM, LRESULT* r) {
    if (message == WM_USER) {
      MSG inner;
      while (nestedTicks < 3 && GetMessageW(&inner, nullptr, 0, 0)) {
        if (inner.message == WM_TIMER && inner.wParam == 3025) ++nestedTicks;
        DispatchMessageW(&inner);
      }
      KillTimer(w, 3025);
      PostQuitMessage(0);
      *r = 0;
      return true;
    }
    if (message == WM_TIMER && wParam == 3025) ++ticks;
    return false;
  });
  ASSERT_EQ(SetTimer(hwnd, 3025, 20, nullptr), 3025u);
  PostMessageW(hwnd, WM_USER, 0, 0);
  MSG msg;
  DWORD start = GetTickCount();
  while (GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
  EXPECT_EQ(nestedTicks, 3);
  EXPECT_EQ(ticks, 3);
  EXPECT_GE(GetTickCount() - start, 50u);  // three periods of 20 ms, give or take a tick
  // Killed: nothing more arrives.
  EXPECT_FALSE(KillTimer(hwnd, 3025));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  DestroyWindow(hwnd);
}

TEST_F(MessageQueueTest, ThreadTimerCallsItsCallbackThroughDispatch) {
  static std::atomic<int> calls{0};
  calls = 0;
  UINT_PTR id = SetTimer(nullptr, 0, 10, [](HWND hwnd, UINT message, UINT_PTR, DWORD) {
    if (hwnd == nullptr && message == WM_TIMER && ++calls == 2) PostQuitMessage(0);
  });
  ASSERT_NE(id, 0u);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(msg.wParam, id);
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(calls.load(), 2);
  EXPECT_TRUE(KillTimer(nullptr, id));
}

TEST_F(MessageQueueTest, ReplacingATimerKeepsOneAndAMissedPeriodGivesOneMessage) {
  HWND hwnd = MakeWindow();
  ASSERT_NE(hwnd, nullptr);
  SetTimer(hwnd, 1, 10000, nullptr);
  SetTimer(hwnd, 1, 10, nullptr);  // replaces: 10 ms now
  // Let several periods pass without looking at the queue.
  Sleep(60);
  MSG msg;
  int timers = 0;
  while (PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) ++timers;
  EXPECT_EQ(timers, 1);
  DestroyWindow(hwnd);
}

TEST_F(MessageQueueTest, PaintComesAfterPostedMessagesUntilValidated) {
  HWND hwnd = MakeWindow(L"p", WS_POPUP | WS_VISIBLE);
  ASSERT_NE(hwnd, nullptr);
  PostMessageW(hwnd, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
  EXPECT_EQ(msg.hwnd, hwnd);
  DispatchMessageW(&msg);  // DefWindowProcW validates
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  RECT part{5, 5, 10, 10};
  InvalidateRect(hwnd, &part, FALSE);
  RECT update;
  ASSERT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
  EXPECT_EQ(update.left, 5);
  EXPECT_EQ(update.right, 10);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
  PAINTSTRUCT ps;
  EXPECT_NE(BeginPaint(hwnd, &ps), nullptr);
  EXPECT_EQ(ps.rcPaint.bottom, 10);
  EndPaint(hwnd, &ps);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DestroyWindow(hwnd);
}

// What one case puts on the queue before it is drained: messages posted
// (PostMessageW), input (as the drawing backend or the automation gives
// it), a WM_QUIT, an invalid area (WM_PAINT), a due timer (WM_TIMER) and a
// message sent from another thread.
struct Queued {
  enum Kind { kPosted, kInput, kQuit, kPaint, kTimer, kSent } kind;
  UINT message = 0;
};

TEST_F(MessageQueueTest, RetrievalOrderIsSentPostedQuitInputPaintTimer) {
  const UINT kSent = WM_USER + 50;
  using Q = Queued;
  struct Case {
    const char* what;
    std::vector<Queued> queued;
    std::vector<UINT> expected;
  } cases[] = {
      {"input waits for the posted messages",
       {{Q::kInput, WM_LBUTTONDOWN}, {Q::kPosted, WM_USER + 1}, {Q::kInput, WM_LBUTTONUP}, {Q::kPosted, WM_USER + 2}},
       {WM_USER + 1, WM_USER + 2, WM_LBUTTONDOWN, WM_LBUTTONUP}},
      {"everything at once",
       {{Q::kTimer}, {Q::kPaint}, {Q::kInput, WM_KEYDOWN}, {Q::kPosted, WM_USER + 1}, {Q::kSent, kSent}},
       {kSent, WM_USER + 1, WM_KEYDOWN, WM_PAINT, WM_TIMER}},
      {"mouse and keyboard input keep their own order",
       {{Q::kInput, WM_KEYDOWN}, {Q::kInput, WM_MOUSEMOVE}, {Q::kInput, WM_CHAR}, {Q::kInput, WM_KEYUP}},
       {WM_KEYDOWN, WM_MOUSEMOVE, WM_CHAR, WM_KEYUP}},
      {"quit comes once the posted messages are gone, before input",
       {{Q::kQuit}, {Q::kInput, WM_LBUTTONDOWN}, {Q::kPosted, WM_USER + 1}},
       {WM_USER + 1, WM_QUIT, WM_LBUTTONDOWN}},
      {"a mouse message posted with PostMessageW is a posted message",
       {{Q::kInput, WM_KEYDOWN}, {Q::kPosted, WM_LBUTTONDOWN}, {Q::kPosted, WM_USER + 1}},
       {WM_LBUTTONDOWN, WM_USER + 1, WM_KEYDOWN}},
      {"paint and timer wait for input",
       {{Q::kPaint}, {Q::kTimer}, {Q::kInput, WM_MOUSEWHEEL}},
       {WM_MOUSEWHEEL, WM_PAINT, WM_TIMER}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND hwnd = MakeWindow(L"order", WS_POPUP | WS_VISIBLE);
    ASSERT_NE(hwnd, nullptr);
    std::vector<UINT> got;
    Recorder::Instance().SetHook([&](HWND, UINT message, WPARAM, LPARAM, LRESULT*) {
      if (message == kSent) got.push_back(message);
      return false;
    });
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);  // the first paint
    for (const Queued& q : c.queued) {
      if (q.kind != Q::kTimer) continue;
      ASSERT_NE(SetTimer(hwnd, 1, 10, nullptr), 0u);
      while (!PeekMessageW(&msg, hwnd, WM_TIMER, WM_TIMER, PM_NOREMOVE)) std::this_thread::yield();
    }
    std::thread sender;
    for (const Queued& q : c.queued) {
      switch (q.kind) {
        case Q::kPosted: ASSERT_TRUE(PostMessageW(hwnd, q.message, 0, 0)); break;
        case Q::kInput: ASSERT_TRUE(win32::PostInputMessage(hwnd, q.message, 0, 0, POINT{1, 1})); break;
        case Q::kQuit: PostQuitMessage(0); break;
        case Q::kPaint: InvalidateRect(hwnd, nullptr, FALSE); break;
        case Q::kTimer: break;
        case Q::kSent: {
          std::promise<DWORD> id;
          auto started = id.get_future();
          sender = std::thread([&] {
            id.set_value(GetCurrentThreadId());
            SendMessageW(hwnd, kSent, 0, 0);
          });
          // Sent once the sender waits for the answer.
          ASSERT_TRUE(WaitUntilBlockedInPoll(started.get()));
          break;
        }
      }
    }
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      got.push_back(msg.message);
      if (msg.message == WM_TIMER) KillTimer(hwnd, 1);
      DispatchMessageW(&msg);
    }
    if (sender.joinable()) sender.join();
    EXPECT_EQ(got, c.expected);
    Recorder::Instance().SetHook(nullptr);
    DestroyWindow(hwnd);
  }
}

TEST_F(MessageQueueTest, InputForADisabledWindowIsDroppedPostedMessagesStillCome) {
  HWND hwnd = MakeWindow(L"owner", WS_POPUP | WS_VISIBLE);
  HWND child = MakeWindow(L"child", WS_CHILD | WS_VISIBLE, hwnd, RECT{0, 0, 10, 10});
  ASSERT_NE(child, nullptr);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);  // the first paint
  // Input that came while the window was enabled and input to a child of it.
  ASSERT_TRUE(win32::PostInputMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0, POINT{1, 1}));
  EnableWindow(hwnd, FALSE);
  ASSERT_TRUE(win32::PostInputMessage(child, WM_KEYDOWN, VK_RETURN, 1, POINT{1, 1}));
  ASSERT_TRUE(win32::PostInputMessage(hwnd, WM_LBUTTONUP, 0, 0, POINT{1, 1}));
  ASSERT_TRUE(PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0));  // not input: PostMessageW
  std::vector<UINT> got;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) got.push_back(msg.message);
  EXPECT_EQ(got, (std::vector<UINT>{WM_LBUTTONDOWN}));
  EnableWindow(hwnd, TRUE);
  ASSERT_TRUE(win32::PostInputMessage(child, WM_KEYDOWN, VK_RETURN, 1, POINT{1, 1}));
  auto after = Drain();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].message, static_cast<UINT>(WM_KEYDOWN));
  EXPECT_EQ(after[0].hwnd, child);
  DestroyWindow(hwnd);
}

// Stands in for a display connection: bytes written to a pipe become
// posted messages when the waiting thread dispatches the source.
class PipeSource : public win32::MessageSource {
 public:
  PipeSource() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
      read_ = fds[0];
      write_ = fds[1];
    }
  }
  ~PipeSource() override {
    ::close(read_);
    ::close(write_);
  }
  int PollFd() override { return read_; }
  void Dispatch() override {
    ++dispatches;
    unsigned char byte;
    while (::read(read_, &byte, 1) == 1) PostMessageW(nullptr, WM_USER + byte, 0, 0);
  }
  void Write(unsigned char byte) { (void)!::write(write_, &byte, 1); }
  int dispatches = 0;

 private:
  int read_ = -1;
  int write_ = -1;
};

TEST_F(MessageQueueTest, AMessageSourceJoinsTheWait) {
  PipeSource source;
  win32::AddMessageSource(&source);
  std::promise<void> waiting;
  std::thread writer([&] {
    waiting.get_future().wait();
    source.Write(7);
  });
  waiting.set_value();
  MSG msg;
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 7));
  writer.join();
  EXPECT_GE(source.dispatches, 1);
  win32::RemoveMessageSource(&source);
  int before = source.dispatches;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(source.dispatches, before);
}

}  // namespace
