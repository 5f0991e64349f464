// The progress state's percentage, and the main window's timer and cancel
// messages, driven by direct calls on a headless window whose "windowinit"
// (the update run) is never dispatched.
#include "MxUpdateProgress.h"

#include "MxUpdateWnd.h"
#include "UpdateWindowMessages.h"
#include "case_name.h"
#include "machine_root.h"

namespace {

struct PercentCase {
  std::string name;
  double base, share;
  uint64_t total, done;
  int percent;
};

void PrintTo(const PercentCase& c, std::ostream* os) { *os << c.name; }

class PercentTest : public ::testing::TestWithParam<PercentCase> {};

TEST_P(PercentTest, Percent) {
  MxUpdateProgress progress;
  progress.SetPhase(GetParam().base, GetParam().share, GetParam().total, L"正在解压，请稍等……");
  progress.SetPhaseDone(GetParam().done);
  EXPECT_EQ(progress.GetPercent(), GetParam().percent);
}

// The ends of the package steps' bands come out whole: 0-50, 50-90, then
// 90-95 and 95-99 after a main package, 0-50 and 50-99 for a delta alone.
// Whatever the counts, the percentage stays within 0..100.
INSTANTIATE_TEST_SUITE_P(
    Phases, PercentTest,
    ::testing::Values(PercentCase{"half of unpacking", 0.5, 0.4, 1000, 500, 70},
                      PercentCase{"no total", 0, 0.5, 0, 123, 0},
                      PercentCase{"beyond the total", 0.5, 0.4, 1000, 2000, 100},
                      PercentCase{"far beyond any integer", 0.5, 0.5, 1, UINT64_MAX, 100},
                      PercentCase{"a band below the bar", -2.0, 0.5, 1000, 500, 0},
                      PercentCase{"main download end", 0.0, 0.5, 7340033, 7340033, 50},
                      PercentCase{"main unpacking end", 0.5, 0.4, 7340033, 7340033, 90},
                      PercentCase{"delta download start after main", 0.9, 0.05, 4099, 0, 90},
                      PercentCase{"delta download end after main", 0.9, 0.05, 4099, 4099, 95},
                      PercentCase{"delta unpacking end after main", 0.95, 0.04, 12289, 12289, 99},
                      PercentCase{"delta alone unpacking end", 0.5, 0.49, 12289, 12289, 99}),
    testsupport::CaseName());

TEST(ProgressStateTest, ZeroBeforeAnyPhaseAndOneProcessWideObject) {
  EXPECT_EQ(GetUpdateProgress(), GetUpdateProgress());
  EXPECT_EQ(GetUpdateProgress()->GetPercent(), 0);
}

class UpdateWindowTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    DriveC();
    DuiLib::CPaintManagerUI::SetResourcePath(SkinDir().c_str());
    DuiLib::CPaintManagerUI::SetResourceZip(L"skin.zip");
    window_.Create(NULL, L"Vantorix更新", 0x96C80000, 0);
    ASSERT_NE(window_.GetHWND(), nullptr);
    bar_ = static_cast<DuiLib::CProgressUI*>(window_.GetPaintManager().FindControl(L"ProgressUpdate"));
    ASSERT_NE(bar_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(window_.GetHWND());
    MachineRootTest::TearDown();
  }
  // The updater's skin of the build, as a Windows path.
  static std::wstring SkinDir() {
    std::wstring path = L"Z:";
    for (char c : std::string(RAVLO_BUILD_DIR) + "/skin-update") path += c == '/' ? L'\\' : wchar_t(c);
    return path;
  }
  // Takes a WM_UPDATE_QUIT off the window's queue; false when none is there.
  bool TakeQuit() {
    MSG msg;
    return PeekMessageW(&msg, window_.GetHWND(), WM_UPDATE_QUIT, WM_UPDATE_QUIT, PM_REMOVE) != FALSE;
  }
  void Custom(UINT message) {
    BOOL handled = FALSE;
    window_.HandleCustomMessage(message, 0, 0, handled);
  }

  MxUpdateWnd window_;
  DuiLib::CProgressUI* bar_ = nullptr;
};

TEST_F(UpdateWindowTest, TicksFollowTheProgressCappedAt99UntilDone) {
  GetUpdateProgress()->SetPhase(0.5, 0.4, 100, L"");
  GetUpdateProgress()->SetPhaseDone(25);
  BOOL handled = FALSE;
  window_.HandleCustomMessage(WM_TIMER, UpdateProgressTimerId, 0, handled);
  EXPECT_EQ(bar_->GetValue(), 60);

  // Another timer's tick leaves the bar alone.
  GetUpdateProgress()->SetPhaseDone(50);
  window_.OnUpdateTimer(UpdateProgressTimerId + 1);
  EXPECT_EQ(bar_->GetValue(), 60);

  // A progress of 100 or more shows 99 while the run is not done.
  GetUpdateProgress()->SetPhase(0.5, 0.5, 100, L"");
  GetUpdateProgress()->SetPhaseDone(300);
  window_.OnUpdateTimer(UpdateProgressTimerId);
  EXPECT_EQ(bar_->GetValue(), 99);
  EXPECT_FALSE(TakeQuit());
}

TEST_F(UpdateWindowTest, TheFirstTickAfterDoneShows100AndEndsTheRunOnce) {
  ASSERT_NE(SetTimer(window_.GetHWND(), UpdateProgressTimerId, UpdateProgressTimerMs, NULL), 0u);
  window_.SetDone();
  window_.OnUpdateTimer(UpdateProgressTimerId);
  EXPECT_EQ(bar_->GetValue(), 100);
  EXPECT_TRUE(TakeQuit());
  // The timer is stopped; a tick that was queued before ends nothing again.
  EXPECT_FALSE(KillTimer(window_.GetHWND(), UpdateProgressTimerId));
  window_.OnUpdateTimer(UpdateProgressTimerId);
  EXPECT_FALSE(TakeQuit());
}

TEST_F(UpdateWindowTest, CancelMessagesChangeOnlyTheCancelButton) {
  DuiLib::CControlUI* cancel = window_.GetPaintManager().FindControl(L"ButtonCancel");
  DuiLib::CControlUI* close = window_.GetPaintManager().FindControl(L"ButtonClose");
  ASSERT_NE(cancel, nullptr);
  ASSERT_NE(close, nullptr);
  Custom(WM_UPDATE_DISABLE_CANCEL);
  EXPECT_FALSE(cancel->IsEnabled());
  EXPECT_TRUE(close->IsEnabled());
  Custom(WM_UPDATE_ENABLE_CANCEL);
  EXPECT_TRUE(cancel->IsEnabled());
  EXPECT_TRUE(close->IsEnabled());
}

TEST_F(UpdateWindowTest, TheWindowManagersCloseEndsTheRunAsTheCloseButtonAndKeepsTheWindow) {
  // Alt+F4 and the X close request arrive as SC_CLOSE, then WM_CLOSE.
  SendMessageW(window_.GetHWND(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_TRUE(IsWindow(window_.GetHWND()));
  EXPECT_TRUE(TakeQuit());
  SendMessageW(window_.GetHWND(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(window_.GetHWND()));
  EXPECT_TRUE(TakeQuit());
}

TEST_F(UpdateWindowTest, QuitMessageQuitsTheLoop) {
  Custom(WM_UPDATE_QUIT);
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, NULL, WM_QUIT, WM_QUIT, PM_REMOVE));
}

}  // namespace
