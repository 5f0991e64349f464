// install.exe end to end: the real program under a private X display,
// clicked through its pages with xdotool against the service on loopback.
#include "e2e_fixture.h"
#include "log_lines.h"
#include "standin_process.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace e2e;

namespace {

class InstallE2eTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (HasFatalFailure()) return;
    // The download arrives in small pieces, so the bar is seen moving.
    Service().SetSwitches(R"({"download": {"chunkBytes": 4096, "chunkDelayMs": 100}})");
  }

  std::string Installer() const { return SetupDir() + "/install.exe"; }

  // The main window, shown and drawn.
  XWindow AwaitMainPage(ProgramProcess& installer, const std::string& page) {
    XWindow main;
    EXPECT_TRUE(WaitForWindow(kMainTitle, kWindowWaitMs, &main)) << installer.Output();
    if (main.id.empty()) return main;
    bool drawn = false;
    ScreenImage shot = ShotWhen(
        page, [&](const ScreenImage& image) { return image.DistinctColours(main.frame) > 64; }, kWindowWaitMs,
        &drawn);
    EXPECT_TRUE(drawn) << "the main page was not drawn";
    ExpectPageDrawn(shot, main.frame, page);
    return main;
  }

  std::vector<Json::Value> InstallForms() { return Service().Requests("install"); }
};

// The part of two shots that differs inside a box, as a fraction of it.
double Differing(const ScreenImage& a, const ScreenImage& b, const Box& box) {
  return static_cast<double>(a.CountDiffering(b, box)) / (box.Width() * box.Height());
}

TEST_F(InstallE2eTest, FullInstallThroughEveryPage) {
  // The folder the machine's user picks in the folder dialogue.
  WriteMachineJson(R"({"network": true, "screen": [1280, 1024], "browseFolder": "C:\\Apps",
                       "adapters": [{"type": 6, "mac": "00-1A-2B-3C-4D-5E"}]})");
  ProgramProcess& installer = Start(Installer());
  const XWindow main = AwaitMainPage(installer, "main-page");
  ASSERT_FALSE(main.id.empty());
  EXPECT_EQ(main.frame.Width(), 740);
  EXPECT_EQ(main.frame.Height(), 460);
  const LayoutPositions page = MainPage(false);
  ASSERT_TRUE(page.Loaded()) << page.Error();
  const Box install = OnScreen(page.Rect("ButtonInstall"), main.frame);
  const ScreenImage first = Shot("main-page-settled");

  // The agreement box: unticked, the install button turns grey; ticked again
  // through its text, it looks as it did.
  ASSERT_NO_FATAL_FAILURE(Click(main, page, "CheckBoxAgreeProtocal"));
  bool changed = false;
  ShotWhen(
      "agreement-unticked", [&](const ScreenImage& shot) { return Differing(shot, first, install) > 0.2; },
      kWindowWaitMs, &changed);
  EXPECT_TRUE(changed) << "the install button did not change when the agreement was unticked";
  ASSERT_NO_FATAL_FAILURE(Click(main, page, "ButtonAgreeProtocal"));
  ShotWhen(
      "agreement-ticked", [&](const ScreenImage& shot) { return Differing(shot, first, install) < 0.01; },
      kWindowWaitMs, &changed);
  EXPECT_TRUE(changed) << "the install button did not come back when the agreement was ticked";

  // The agreement window: opened, its text drawn, scrolled by the wheel, closed.
  ASSERT_NO_FATAL_FAILURE(Click(main, page, "ButtonProtocal"));
  XWindow agreement;
  ASSERT_TRUE(WaitForWindow(kAgreementTitle, kWindowWaitMs, &agreement)) << installer.Output();
  const LayoutPositions agreementPage(SkinZip(), "MxInstallProtocal.xml");
  ASSERT_TRUE(agreementPage.Loaded()) << agreementPage.Error();
  const Box text = OnScreen(agreementPage.Rect("RichEditProtocal"), agreement.frame);
  const Rgb textBackground = ParseColour("#FF262B3B");
  bool drawn = false;
  const ScreenImage opened = ShotWhen(
      "agreement",
      [&](const ScreenImage& shot) {
        return shot.CountNear(text, textBackground, 6) > text.Width() * text.Height() / 2 &&
               shot.DistinctColours(text) > 16;
      },
      kWindowWaitMs, &drawn);
  ASSERT_TRUE(drawn) << "the agreement text was not drawn";
  ExpectPageDrawn(opened, agreement.frame, "agreement");
  ASSERT_TRUE(WheelIn(agreement, agreementPage.CentreX("RichEditProtocal"), agreementPage.CentreY("RichEditProtocal"),
                      5, true));
  ShotWhen(
      "agreement-scrolled", [&](const ScreenImage& shot) { return Differing(shot, opened, text) > 0.01; },
      kWindowWaitMs, &changed);
  EXPECT_TRUE(changed) << "the agreement text did not scroll";
  ASSERT_NO_FATAL_FAILURE(Click(agreement, agreementPage, "ButtonConfirm"));
  ASSERT_TRUE(WaitForWindowGone(kAgreementTitle, kWindowWaitMs));

  // The custom section: the window grows to 740 x 550 and shows the folder.
  ASSERT_NO_FATAL_FAILURE(Click(main, page, "ButtonCustom"));
  XWindow expanded = main;
  ASSERT_TRUE(WaitUntil(
      [&] { return WindowFrame(main.id, &expanded.frame) && expanded.frame.Height() == 550; }, kWindowWaitMs))
      << "the main window did not grow";
  EXPECT_EQ(expanded.frame.Width(), 740);
  const LayoutPositions custom = MainPage(true);
  ASSERT_TRUE(custom.Loaded()) << custom.Error();
  const Box folder = OnScreen(custom.Rect("EditDirectory"), expanded.frame);
  const ScreenImage customShot = ShotWhen(
      "main-page-custom", [&](const ScreenImage& shot) { return shot.DistinctColours(folder) > 8; }, kWindowWaitMs,
      &drawn);
  EXPECT_TRUE(drawn) << "the install folder is not shown";

  // The folder dialogue: C:\Apps chosen, the field changes.
  ASSERT_NO_FATAL_FAILURE(Click(expanded, custom, "ButtonBrowser"));
  ShotWhen(
      "folder-chosen", [&](const ScreenImage& shot) { return Differing(shot, customShot, folder) > 0.01; },
      kWindowWaitMs, &changed);
  EXPECT_TRUE(changed) << "the install folder did not change";

  // Install: the main window goes, the progress window's bar fills.
  ASSERT_NO_FATAL_FAILURE(Click(expanded, custom, "ButtonInstall"));
  XWindow progress;
  ASSERT_TRUE(WaitForWindow(kProgressTitle, kWindowWaitMs, &progress)) << installer.Output();
  EXPECT_FALSE(WindowShown(kMainTitle));
  const LayoutPositions progressPage(SkinZip(), "MxInstallProgressWnd.xml");
  ASSERT_TRUE(progressPage.Loaded()) << progressPage.Error();
  const Box bar = OnScreen(progressPage.Rect("Progress"), progress.frame);
  std::vector<int> fills;
  for (int n = 0; n < 3 && WindowShown(kProgressTitle); ++n) {
    const int before = fills.empty() ? 0 : fills.back();
    bool moved = false;
    ScreenImage shot = ShotWhen(
        "progress",
        [&](const ScreenImage& image) {
          const int fill = BarFill(image, bar);
          return fill > before && fill < bar.Width() - 4;
        },
        kWindowWaitMs, &moved);
    if (!moved) break;
    if (fills.empty()) ExpectPageDrawn(shot, progress.frame, "progress");
    fills.push_back(BarFill(shot, bar));
  }
  EXPECT_GE(fills.size(), 2u) << "the bar was not seen filling";

  // The finished page; quick start starts the product and ends the installer.
  XWindow complete;
  ASSERT_TRUE(WaitForWindow(kCompleteTitle, kRunWaitMs, &complete)) << installer.Output();
  ScreenImage done = ShotWhen(
      "complete", [&](const ScreenImage& shot) { return shot.DistinctColours(complete.frame) > 64; }, kWindowWaitMs,
      &drawn);
  ExpectPageDrawn(done, complete.frame, "complete");
  ASSERT_NO_FATAL_FAILURE(Click(complete, LayoutPositions(SkinZip(), "MxInstallCompleteWnd.xml"), "ButtonQuickStart"));
  ASSERT_EQ(installer.WaitExit(kRunWaitMs), 0) << installer.Output();

  const std::string dir = DriveC() + "/Apps/ravlo";
  EXPECT_TRUE(fs::is_regular_file(dir + "/ravlo.exe"));
  EXPECT_TRUE(fs::is_regular_file(dir + "/update/update.exe"));
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir + "/ravlo.exe.starts"); }, kWindowWaitMs))
      << "quick start did not start the product";
  EXPECT_FALSE(fs::exists(SetupDir() + "/skin/skin_back.zip"));
  const std::vector<Json::Value> forms = InstallForms();
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_NE(forms[0]["body"].asString().find("errorCode=0"), std::string::npos) << forms[0]["body"].asString();
}

TEST_F(InstallE2eTest, CloseConfirmationKeepsThePageOrEndsTheInstaller) {
  ProgramProcess& installer = Start(Installer());
  const XWindow main = AwaitMainPage(installer, "main-page");
  ASSERT_FALSE(main.id.empty());
  const LayoutPositions page = MainPage(false);
  const LayoutPositions box(SkinZip(), "MxMessageWnd.xml");
  ASSERT_TRUE(box.Loaded()) << box.Error();

  // Cancel keeps the page.
  ASSERT_NO_FATAL_FAILURE(Click(main, page, "ButtonClose"));
  XWindow question;
  ASSERT_TRUE(WaitForWindow(kMessageTitle, kWindowWaitMs, &question)) << installer.Output();
  bool drawn = false;
  ScreenImage shot = ShotWhen(
      "close-question", [&](const ScreenImage& image) { return image.DistinctColours(question.frame) > 64; },
      kWindowWaitMs, &drawn);
  ExpectPageDrawn(shot, question.frame, "close-question");
  ASSERT_NO_FATAL_FAILURE(Click(question, box, "ButtonNo"));
  ASSERT_TRUE(WaitForWindowGone(kMessageTitle, kWindowWaitMs));
  EXPECT_TRUE(WindowShown(kMainTitle));
  EXPECT_TRUE(installer.Running());
  Shot("page-kept");

  // OK ends the installer with nothing installed.
  ASSERT_NO_FATAL_FAILURE(Click(main, page, "ButtonClose"));
  ASSERT_TRUE(WaitForWindow(kMessageTitle, kWindowWaitMs, &question)) << installer.Output();
  Shot("close-question-again");
  ASSERT_NO_FATAL_FAILURE(Click(question, box, "ButtonYes"));
  ASSERT_EQ(installer.WaitExit(kRunWaitMs), 0) << installer.Output();
  Shot("ended");
  EXPECT_FALSE(WindowShown(kMainTitle));
  EXPECT_FALSE(fs::exists(ProgramFiles() + "/ravlo"));
  EXPECT_FALSE(fs::exists(SetupDir() + "/skin/skin_back.zip"));
  EXPECT_TRUE(InstallForms().empty());
}

TEST_F(InstallE2eTest, RunningProductClosedWhenAnsweredYes) {
  testsupport::StandinProcess running;
  const std::string product = testsupport::CopyStandin("ravlo.exe", DriveC() + "/running");
  ASSERT_TRUE(running.Start(product, {"--stay"}, "", true));
  ProgramProcess& installer = Start(Installer());
  const XWindow main = AwaitMainPage(installer, "main-page");
  ASSERT_FALSE(main.id.empty());

  ASSERT_NO_FATAL_FAILURE(Click(main, MainPage(false), "ButtonInstall"));
  XWindow question;
  ASSERT_TRUE(WaitForWindow(kMessageTitle, kWindowWaitMs, &question)) << installer.Output();
  bool drawn = false;
  ScreenImage shot = ShotWhen(
      "running-question", [&](const ScreenImage& image) { return image.DistinctColours(question.frame) > 64; },
      kWindowWaitMs, &drawn);
  ExpectPageDrawn(shot, question.frame, "running-question");
  EXPECT_TRUE(testsupport::ProcessRunning(running.Pid()));
  ASSERT_NO_FATAL_FAILURE(Click(question, LayoutPositions(SkinZip(), "MxMessageWnd.xml"), "ButtonYes"));

  // The running product is ended and the install goes on to its end.
  EXPECT_TRUE(WaitUntil([&] { return !testsupport::ProcessRunning(running.Pid()); }, kRunWaitMs))
      << "the running product was not ended";
  XWindow complete;
  ASSERT_TRUE(WaitForWindow(kCompleteTitle, kRunWaitMs, &complete)) << installer.Output();
  Shot("complete");
  ASSERT_NO_FATAL_FAILURE(Click(complete, LayoutPositions(SkinZip(), "MxInstallCompleteWnd.xml"), "ButtonClose"));
  ASSERT_EQ(installer.WaitExit(kRunWaitMs), 0) << installer.Output();
  EXPECT_TRUE(fs::is_regular_file(ProgramFiles() + "/ravlo/ravlo.exe"));
  EXPECT_FALSE(fs::exists(ProgramFiles() + "/ravlo/ravlo.exe.starts")) << "close must not start the product";
}

TEST_F(InstallE2eTest, SecondInstallerBringsTheMinimisedFirstToTheFront) {
  ProgramProcess& first = Start(Installer());
  const XWindow main = AwaitMainPage(first, "first-installer");
  ASSERT_FALSE(main.id.empty());
  const ScreenImage before = Shot("first-installer-settled");

  // Minimised, as from the taskbar: the window leaves the screen.
  HWND window = FindWindowW(nullptr, L"Vantorix主窗口");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0));
  ASSERT_TRUE(WaitForWindowGone(kMainTitle, kWindowWaitMs)) << "the window was not minimised";
  bool gone = false;
  ShotWhen(
      "minimised", [&](const ScreenImage& shot) { return Differing(shot, before, main.frame) > 0.5; },
      kWindowWaitMs, &gone);
  EXPECT_TRUE(gone) << "the minimised window is still drawn";

  // The second installer finds it, brings it back and ends.
  ProgramProcess& second = Start(Installer());
  EXPECT_EQ(second.WaitExit(kRunWaitMs), 0) << second.Output();
  XWindow back;
  ASSERT_TRUE(WaitForWindow(kMainTitle, kWindowWaitMs, &back)) << first.Output();
  EXPECT_EQ(back.id, main.id);
  bool front = false;
  ShotWhen(
      "first-installer-in-front", [&](const ScreenImage& shot) { return Differing(shot, before, back.frame) < 0.02; },
      kWindowWaitMs, &front);
  EXPECT_TRUE(front) << "the first installer's page did not come back to the front";
  EXPECT_EQ(IsIconic(window), FALSE);
  EXPECT_TRUE(first.Running());

  ASSERT_NO_FATAL_FAILURE(Click(back, MainPage(false), "ButtonClose"));
  XWindow question;
  ASSERT_TRUE(WaitForWindow(kMessageTitle, kWindowWaitMs, &question));
  ASSERT_NO_FATAL_FAILURE(Click(question, LayoutPositions(SkinZip(), "MxMessageWnd.xml"), "ButtonYes"));
  EXPECT_EQ(first.WaitExit(kRunWaitMs), 0) << first.Output();
}

}  // namespace
