// The thread-UI control's wait, ended by a real worker thread that stops it
// before the UI thread enters it, while it runs, or late for an earlier
// wait; WM_QUIT during a wait.
#include "MxThreadUIControl.h"

#include <functional>
#include <future>
#include <thread>

#include "Log.h"
#include "UIlib.h"
#include "machine_root.h"

namespace {

// A hidden window whose messages go to the test's handler.
class HandlerWindow {
 public:
  using Handler = std::function<void(UINT message, WPARAM wParam)>;
  explicit HandlerWindow(Handler handler) : handler_(std::move(handler)) {
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = L"ThreadUiTestWindow";
      return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
    hwnd_ = CreateWindowExW(0, L"ThreadUiTestWindow", L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                            nullptr, nullptr, this);
  }
  ~HandlerWindow() { DestroyWindow(hwnd_); }
  HWND Hwnd() const { return hwnd_; }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      auto* self = static_cast<HandlerWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<HandlerWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && message >= WM_USER) self->handler_(message, wParam);
    if (self && message == WM_TIMER) self->handler_(message, wParam);
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }

  Handler handler_;
  HWND hwnd_ = nullptr;
};

class ThreadUIControlTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    DriveC();
    SetLogFile("C:\\thread_ui.log");
  }
  int OutOfThreadLines() const {
    std::string log = testsupport::ReadHostFile(Root() + "/drive_c/thread_ui.log");
    int count = 0;
    for (size_t at = log.find("out of thread"); at != std::string::npos;
         at = log.find("out of thread", at + 1)) {
      ++count;
    }
    return count;
  }
};

TEST_F(ThreadUIControlTest, OneProcessWideControl) {
  IThreadUIControl* control = GetThreadUIControl();
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(GetThreadUIControl(), control);
}

TEST_F(ThreadUIControlTest, StopBeforeTheWaitIsEnteredStillEndsIt) {
  IThreadUIControl* control = GetThreadUIControl();
  // The worker has finished (and signalled) before the loop is entered.
  std::thread worker([control] { control->QuitMessageLoop(); });
  worker.join();
  control->RunMessageLoop();
  EXPECT_EQ(OutOfThreadLines(), 1);
}

TEST_F(ThreadUIControlTest, StopWhileTheWaitRunsEndsItWithTimersStillFiring) {
  IThreadUIControl* control = GetThreadUIControl();
  // The worker stops only after the loop has dispatched two timer ticks,
  // so the stop comes while the UI thread is inside the wait.
  std::promise<void> goAhead;
  int ticks = 0;
  HandlerWindow window([&](UINT message, WPARAM wParam) {
    if (message == WM_TIMER && wParam == 3025 && ++ticks == 2) goAhead.set_value();
  });
  std::thread worker([&] {
    goAhead.get_future().wait();
    control->QuitMessageLoop();
  });
  SetTimer(window.Hwnd(), 3025, 20, nullptr);
  control->RunMessageLoop();
  KillTimer(window.Hwnd(), 3025);
  worker.join();
  EXPECT_GE(ticks, 2);
  EXPECT_EQ(OutOfThreadLines(), 1);
}

TEST_F(ThreadUIControlTest, StopWithoutTimersWakesTheWaitingThread) {
  IThreadUIControl* control = GetThreadUIControl();
  // Nothing else happens on the UI thread: only the stop can end the wait.
  std::promise<void> entered;
  HandlerWindow window([&](UINT message, WPARAM) {
    if (message == WM_USER) entered.set_value();
  });
  PostMessageW(window.Hwnd(), WM_USER, 0, 0);
  std::thread worker([&] {
    entered.get_future().wait();
    control->QuitMessageLoop();
  });
  control->RunMessageLoop();
  worker.join();
  EXPECT_EQ(OutOfThreadLines(), 1);
}

TEST_F(ThreadUIControlTest, StopsRacingTheEntryAreNeverLost) {
  IThreadUIControl* control = GetThreadUIControl();
  // Each worker stops as soon as it runs, so its stop lands anywhere around
  // the entry: before it, between the look at the stops and the wait inside
  // GetMessageW, or during that wait. No timer runs; a lost stop would hang
  // the wait until the guard's quit ends it.
  static bool guardFired;
  guardFired = false;
  UINT_PTR guard = SetTimer(nullptr, 0, 10000, [](HWND, UINT, UINT_PTR, DWORD) {
    guardFired = true;
    PostQuitMessage(0);
  });
  const int kRounds = 300;
  int round = 0;
  for (; round < kRounds && !guardFired; ++round) {
    std::thread worker([control] { control->QuitMessageLoop(); });
    control->RunMessageLoop();
    worker.join();
  }
  KillTimer(nullptr, guard);
  EXPECT_FALSE(guardFired) << "a stop was lost in round " << round;
  EXPECT_EQ(OutOfThreadLines(), round);
}

TEST_F(ThreadUIControlTest, AStopOfAnEarlierWaitNeverEndsALaterOne) {
  IThreadUIControl* control = GetThreadUIControl();
  struct Case {
    const char* name;
    bool quitCutsTheFirstWait;  // WM_QUIT ends it and its worker stops only afterwards
  };
  for (const Case& c : {Case{"first wait ended by its stop", false},
                        Case{"first wait cut short by WM_QUIT", true}}) {
    SCOPED_TRACE(c.name);
    // First wait.
    std::promise<void> firstMayStop;
    std::thread first([&] {
      firstMayStop.get_future().wait();
      control->QuitMessageLoop();
    });
    if (c.quitCutsTheFirstWait) {
      PostQuitMessage(0);
      control->RunMessageLoop();
      // The quit message was taken by the wait, not left for an outer loop.
      MSG msg;
      EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
      firstMayStop.set_value();  // the late stop of the first worker
      first.join();
    } else {
      firstMayStop.set_value();
      control->RunMessageLoop();
      first.join();
    }

    // Second wait: only its own worker may end it, and that worker stops
    // only once the wait has handled a message.
    bool handledInSecondWait = false;
    std::promise<void> secondMayStop;
    HandlerWindow window([&](UINT message, WPARAM) {
      if (message == WM_USER + 1) {
        handledInSecondWait = true;
        secondMayStop.set_value();
      }
    });
    PostMessageW(window.Hwnd(), WM_USER + 1, 0, 0);
    std::thread second([&] {
      secondMayStop.get_future().wait();
      control->QuitMessageLoop();
    });
    control->RunMessageLoop();
    second.join();
    EXPECT_TRUE(handledInSecondWait);
    // Drain the wake-up messages the stops left behind.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  EXPECT_EQ(OutOfThreadLines(), 4);
}

// A framework window that waits for a worker from its "windowinit", as the
// progress window runs the installation: its timer keeps the bar moving
// inside the wait, and it closes itself once the wait is over.
class WaitingWindow : public DuiLib::WindowImplBase {
 public:
  WaitingWindow(IThreadUIControl* control, bool quitDuringTheWait)
      : control_(control), quitDuringTheWait_(quitDuringTheWait) {}
  ~WaitingWindow() override {
    if (worker_.joinable()) worker_.join();
  }

  int ticks = 0;
  int ticksAfterTheWait = -1;
  int barAfterTheWait = -1;

  void InitWindow() override {
    bar_ = static_cast<DuiLib::CProgressUI*>(m_PaintManager.FindControl(L"Progress"));
    SetTimer(m_hWnd, 3025, 20, nullptr);
  }
  void Notify(DuiLib::TNotifyUI& msg) override {
    if (msg.sType != L"windowinit") return;
    worker_ = std::thread([this] {
      mayStop_.get_future().wait();
      control_->QuitMessageLoop();
    });
    control_->RunMessageLoop();
    // With the quit, the worker stops only now: late, for the wait it had.
    if (quitDuringTheWait_) mayStop_.set_value();
    ticksAfterTheWait = ticks;
    barAfterTheWait = bar_ != nullptr ? bar_->GetValue() : -1;
    KillTimer(m_hWnd, 3025);
    Close(1);
  }
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override {
    if (uMsg == WM_TIMER && wParam == 3025 && ++ticks <= 3) {
      if (bar_ != nullptr) bar_->SetValue(ticks * 10);
      if (ticks == 3) {
        if (quitDuringTheWait_) {
          PostQuitMessage(0);
        } else {
          mayStop_.set_value();
        }
      }
    }
    return WindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
  }

 protected:
  LPCWSTR GetWindowClassName() const override { return L"ThreadUiWaitingWnd"; }
  DuiLib::CDuiString GetSkinFolder() override { return L""; }
  DuiLib::CDuiString GetSkinFile() override { return L"waiting.xml"; }

 private:
  IThreadUIControl* control_;
  bool quitDuringTheWait_;
  DuiLib::CProgressUI* bar_ = nullptr;
  std::promise<void> mayStop_;
  std::thread worker_;
};

TEST_F(ThreadUIControlTest, AModalWindowWaitsInItsWindowInitWithItsTimerRunning) {
  testsupport::WriteHostFile(DriveC() + "/skin/waiting.xml",
                             "<Window size=\"300,100\"><VerticalLayout>"
                             "<Progress name=\"Progress\" height=\"20\"/></VerticalLayout></Window>");
  DuiLib::CPaintManagerUI::SetResourcePath(L"C:\\skin");
  DuiLib::CPaintManagerUI::SetResourceZip(L"");
  IThreadUIControl* control = GetThreadUIControl();
  for (bool quitDuringTheWait : {false, true}) {
    SCOPED_TRACE(quitDuringTheWait ? "WM_QUIT during the wait" : "ended by its worker");
    WaitingWindow window(control, quitDuringTheWait);
    ASSERT_NE(window.Create(nullptr, L"wait", 0x96C80000u, 0), nullptr);
    EXPECT_EQ(window.ShowModal(), 1u);
    // Three ticks ran inside the wait; the bar shows the last of them.
    EXPECT_GE(window.ticksAfterTheWait, 3);
    EXPECT_EQ(window.barAfterTheWait, 30);
    // A quit during the wait was taken by it: the modal loop went on until
    // the window closed, and nothing is left for the loop outside.
    MSG msg;
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  }
  EXPECT_EQ(OutOfThreadLines(), 2);
}

}  // namespace
