// install.exe end to end: the real program under a private X display,
// clicked through its pages with xdotool against the service on loopback.
#include "e2e_fixture.h"
#include "log_lines.h"
#include "standin_process.h"
#include "window_manager.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using namespace e2e;

namespace {

// Fixture for the installer's cases: to the base end-to-end setup it adds one service switch, plus
// helpers for the installer's path, its main page and the install reports the service received.
class InstallE2eTest : public E2eTest {
 protected:
  // Runs after the base setup has built the display, the service and the sample product; a fatal
  // failure there leaves nothing to configure, so the switch is set only when it passed.
  void SetUp() override {
    E2eTest::SetUp();
    if (HasFatalFailure()) return;
    // The download arrives in small pieces, so the bar is seen moving.
    Service().SetSwitches(R"({"download": {"chunkBytes": 32768, "chunkDelayMs": 100}})");
  }

  // install.exe sits in the setup directory, which the base setup passes to the sample product
  // script.
  std::string Installer() const { return SetupDir() + "/install.exe"; }

  // The main window, shown and drawn.
  XWindow AwaitMainPage(ProgramProcess& installer, const std::string& page) {
    // EXPECT rather than ASSERT lets a helper that returns a value report a timeout: the window
    // then keeps an empty id, no shot is taken, and each caller stops on
    // ASSERT_FALSE(main.id.empty()).
    XWindow main;
    EXPECT_TRUE(WaitForWindow(kMainTitle, kWindowWaitMs, &main)) << installer.Output();
    if (!main.id.empty()) ShotOfPage(&main, page);
    return main;
  }

  // Each entry is a request the service recorded under "install"; the cases read their count and
  // look for "errorCode=0" in the body.
  std::vector<Json::Value> InstallForms() { return Service().Requests("install"); }
};

// An agreement longer than its window: numbered clauses in Chinese, as RTF.
std::string LongAgreement() {
  std::string rtf = "{\\rtf1\\ansi\\ansicpg936\\deff0\n{\\fonttbl{\\f0\\fnil\\fcharset134 Microsoft YaHei;}}\n"
                    "\\viewkind4\\uc1\\pard\\f0\\fs20\n";
  // Sixty paragraphs, each ended by \par, are far more than the rich edit shows at once, so the
  // wheel has somewhere to scroll.
  for (int clause = 1; clause <= 60; ++clause)
    // "第N条 本软件的使用条款。"
    rtf += "\\u31532?" + std::to_string(clause) + "\\u26465? \\u26412?\\u-28817?\\u20214?\\u30340?"
           "\\u20351?\\u29992?\\u26465?\\u27454?\\u12290?\\par\n";
  // The closing brace ends the group that {\rtf1 opened.
  return rtf + "}\n";
}

// The part of two shots that differs inside a box, as a fraction of it.
double Differing(const ScreenImage& a, const ScreenImage& b, const Box& box) {
  // Differing pixels divided by the box's area, so the result lies from 0 to 1: in a 100 x 40 box,
  // 800 differing pixels give 800 / 4000 = 0.2.
  return static_cast<double>(a.CountDiffering(b, box)) / (box.Width() * box.Height());
}

TEST_F(InstallE2eTest, FullInstallThroughEveryPage) {
  // Written into the setup directory before the installer starts.
  testsupport::WriteHostFile(SetupDir() + "/License.rtf", LongAgreement());
  // Apps must exist on drive C for the folder dialogue to list it.
  fs::create_directories(DriveC() + "/Apps");
  ProgramProcess& installer = Start(Installer());
  XWindow main = AwaitMainPage(installer, "main-page");
  ASSERT_FALSE(main.id.empty());
  // 740 x 460 is the folded size MainPage(false) lays out for; any other frame would put every
  // computed click off its control.
  EXPECT_EQ(main.frame.Width(), 740);
  EXPECT_EQ(main.frame.Height(), 460);
  // Control positions come from laying out the skin's XML, not from the screen; OnScreen places a
  // layout rectangle within the window's frame.
  const LayoutPositions page = MainPage(false);
  ASSERT_TRUE(page.Loaded()) << page.Error();
  const Box install = OnScreen(page.Rect("ButtonInstall"), main.frame);
  // Reference for how the install button looks with the agreement ticked, as it is at start.
  const ScreenImage first = Shot("main-page-settled");

  // The agreement box: unticked, the install button turns grey; ticked again
  // through its text, it looks as it did.
  ASSERT_NO_FATAL_FAILURE(Click(main, page, "CheckBoxAgreeProtocal"));
  // One flag serves every ShotWhen below; each call overwrites it before its EXPECT reads it.
  bool changed = false;
  // Greyed, more than a fifth of the button's pixels must differ from the start; ticked again,
  // under 1% may, so tiny differences still pass.
  ShotWhen(
      "agreement-unticked", [&](const ScreenImage& shot) { return Differing(shot, first, install) > 0.2; },
      kWindowWaitMs, &changed);
  EXPECT_TRUE(changed) << "the install button did not change when the agreement was unticked";
  // The agreement's text label is clicked, not the box, so this also checks that the label toggles
  // the tick.
  ASSERT_NO_FATAL_FAILURE(Click(main, page, "ButtonAgreeProtocal"));
  ShotWhen(
      "agreement-ticked", [&](const ScreenImage& shot) { return Differing(shot, first, install) < 0.01; },
      kWindowWaitMs, &changed);
  EXPECT_TRUE(changed) << "the install button did not come back when the agreement was ticked";

  // The agreement window: opened, its text drawn, scrolled by the wheel, closed.
  ASSERT_NO_FATAL_FAILURE(Click(main, page, "ButtonProtocal"));
  XWindow agreement;
  ASSERT_TRUE(WaitForWindow(kAgreementTitle, kWindowWaitMs, &agreement)) << installer.Output();
  // Laid out at the XML's own size, with no overrides, unlike the main page.
  const LayoutPositions agreementPage(SkinZip(), "MxInstallProtocal.xml");
  ASSERT_TRUE(agreementPage.Loaded()) << agreementPage.Error();
  const Box text = OnScreen(agreementPage.Rect("RichEditProtocal"), agreement.frame);
  const Rgb textBackground = ParseColour("#FF262B3B");
  bool drawn = false;
  ShotOfPage(&agreement, "agreement");
  const ScreenImage opened = ShotWhen(
      "agreement-text",
      [&](const ScreenImage& shot) {
        // Drawn means over half of the rich edit lies within 6 of its background colour and the
        // box holds more than 16 colours from the glyphs: a 400 x 300 box needs over 60000 such
        // pixels.
        return shot.CountNear(text, textBackground, 6) > text.Width() * text.Height() / 2 &&
               shot.DistinctColours(text) > 16;
      },
      kWindowWaitMs, &drawn);
  ASSERT_TRUE(drawn) << "the agreement text was not drawn";
  // Five wheel steps at the rich edit's centre; the shot taken once the text was drawn is the
  // reference, and over 1% of the box must then change.
  ASSERT_TRUE(WheelIn(agreement, agreementPage.CentreX("RichEditProtocal"), agreementPage.CentreY("RichEditProtocal"),
                      5, true));
  ShotWhen(
      "agreement-scrolled", [&](const ScreenImage& shot) { return Differing(shot, opened, text) > 0.01; },
      kWindowWaitMs, &changed);
  EXPECT_TRUE(changed) << "the agreement text did not scroll";
  ASSERT_NO_FATAL_FAILURE(Click(agreement, agreementPage, "ButtonConfirm"));
  // The agreement window must be gone before the main page is clicked again.
  ASSERT_TRUE(WaitForWindowGone(kAgreementTitle, kWindowWaitMs));

  // The custom section: the window grows to 740 x 550 and shows the folder.
  ASSERT_NO_FATAL_FAILURE(Click(main, page, "ButtonCustom"));
  // expanded keeps main's id; its frame is read again on each poll until the window reports a
  // height of 550.
  XWindow expanded = main;
  ASSERT_TRUE(WaitUntil(
      [&] { return WindowFrame(main.id, &expanded.frame) && expanded.frame.Height() == 550; }, kWindowWaitMs))
      << "the main window did not grow";
  EXPECT_EQ(expanded.frame.Width(), 740);
  // The controls move when the window grows, so every click from here uses this layout and the
  // expanded frame.
  const LayoutPositions custom = MainPage(true);
  ASSERT_TRUE(custom.Loaded()) << custom.Error();
  const Box folder = OnScreen(custom.Rect("EditDirectory"), expanded.frame);
  // More than 8 colours in the directory edit show its path is drawn; this shot is the reference
  // for the folder change checked later.
  const ScreenImage customShot = ShotWhen(
      "main-page-custom", [&](const ScreenImage& shot) { return shot.DistinctColours(folder) > 8; }, kWindowWaitMs,
      &drawn);
  EXPECT_TRUE(drawn) << "the install folder is not shown";

  // The folder dialogue: into drive C:, Apps (the first of its folders
  // by name) chosen; the field changes.
  ASSERT_NO_FATAL_FAILURE(Click(expanded, custom, "ButtonBrowser"));
  XWindow chooser;
  ASSERT_TRUE(WaitForWindow(kFolderTitle, kWindowWaitMs, &chooser)) << installer.Output();
  const LayoutPositions chooserPage = LayoutPositions::FolderDialog();
  ASSERT_TRUE(chooserPage.Loaded()) << chooserPage.Error();
  const Rgb listText = ParseColour("#FF1E2230");
  bool listed = false;
  // The chooser's frame is read again on each capture, so the list box is placed where the
  // dialogue settled; over 40 pixels within 90 of the list's text colour mean rows are drawn.
  const ScreenImage drives = ShotWhen(
      "folder-dialogue",
      [&](const ScreenImage& shot) {
        return WindowFrame(chooser.id, &chooser.frame) &&
               shot.CountNear(OnScreen(chooserPage.Rect("ListFolders"), chooser.frame), listText, 90) > 40;
      },
      kWindowWaitMs, &listed);
  ASSERT_TRUE(listed) << "the folder dialogue lists nothing";
  // A double click on row 0 must change over 0.2% of the list box, the sign that the dialogue went
  // into the drive.
  ASSERT_TRUE(DoubleClickIn(chooser, chooserPage.CentreX("ListFolders"), chooserPage.RowCentreY("ListFolders", 0)));
  ShotWhen(
      "folder-dialogue-drive-c",
      [&](const ScreenImage& shot) {
        return Differing(shot, drives, OnScreen(chooserPage.Rect("ListFolders"), chooser.frame)) > 0.002;
      },
      kWindowWaitMs, &changed);
  EXPECT_TRUE(changed) << "the dialogue did not go into drive C:";
  // A single click now selects row 0 of the drive's listing, the folder the directory edit should
  // then show.
  ASSERT_TRUE(ClickIn(chooser, chooserPage.CentreX("ListFolders"), chooserPage.RowCentreY("ListFolders", 0)));
  Shot("folder-dialogue-apps");
  ASSERT_NO_FATAL_FAILURE(Click(chooser, chooserPage, "ButtonOk"));
  ASSERT_TRUE(WaitForWindowGone(kFolderTitle, kWindowWaitMs));
  // The directory edit must differ by over 1% from the shot taken before the dialogue opened.
  ShotWhen(
      "folder-chosen", [&](const ScreenImage& shot) { return Differing(shot, customShot, folder) > 0.01; },
      kWindowWaitMs, &changed);
  EXPECT_TRUE(changed) << "the install folder did not change";

  // Install: the main window goes, the progress window's bar fills.
  ASSERT_NO_FATAL_FAILURE(Click(expanded, custom, "ButtonInstall"));
  XWindow progress;
  ASSERT_TRUE(WaitForWindow(kProgressTitle, kWindowWaitMs, &progress)) << installer.Output();
  // The main page is no longer shown by the time the progress window is found.
  EXPECT_FALSE(WindowShown(kMainTitle));
  ShotOfPage(&progress, "progress-page");
  const LayoutPositions progressPage(SkinZip(), "MxInstallProgressWnd.xml");
  ASSERT_TRUE(progressPage.Loaded()) << progressPage.Error();
  const Box bar = OnScreen(progressPage.Rect("Progress"), progress.frame);
  // The service's small, delayed chunks are what let the bar's growth show across several
  // captures.
  ExpectBarFilling(kProgressTitle, bar, "progress");

  // The finished page; quick start starts the product and ends the installer.
  XWindow complete;
  // kRunWaitMs covers the whole download and install, not just a window appearing.
  ASSERT_TRUE(WaitForWindow(kCompleteTitle, kRunWaitMs, &complete)) << installer.Output();
  ShotOfPage(&complete, "complete");
  ASSERT_NO_FATAL_FAILURE(Click(complete, LayoutPositions(SkinZip(), "MxInstallCompleteWnd.xml"), "ButtonQuickStart"));
  // Quick start must end the installer with exit code 0.
  ASSERT_EQ(installer.WaitExit(kRunWaitMs), 0) << installer.Output();

  // The product lands in a subfolder of the Apps folder chosen above, not under Program Files as
  // in the other cases.
  const std::string dir = DriveC() + "/Apps/ravlo";
  EXPECT_TRUE(fs::is_regular_file(dir + "/ravlo.exe"));
  EXPECT_TRUE(fs::is_regular_file(dir + "/update/update.exe"));
  // A start leaves a .starts file beside the product; it may appear after the installer has
  // exited, hence the wait.
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(dir + "/ravlo.exe.starts"); }, kWindowWaitMs))
      << "quick start did not start the product";
  EXPECT_FALSE(fs::exists(SetupDir() + "/skin/skin_back.zip"));
  // Exactly one install report, and its body carries errorCode=0.
  const std::vector<Json::Value> forms = InstallForms();
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_NE(forms[0]["body"].asString().find("errorCode=0"), std::string::npos) << forms[0]["body"].asString();
}

TEST_F(InstallE2eTest, CloseConfirmationKeepsThePageOrEndsTheInstaller) {
  ProgramProcess& installer = Start(Installer());
  XWindow main = AwaitMainPage(installer, "main-page");
  ASSERT_FALSE(main.id.empty());
  // Click checks Loaded itself, so this layout needs no separate assertion.
  const LayoutPositions page = MainPage(false);
  const LayoutPositions box(SkinZip(), "MxMessageWnd.xml");
  ASSERT_TRUE(box.Loaded()) << box.Error();

  // Cancel keeps the page.
  ASSERT_NO_FATAL_FAILURE(Click(main, page, "ButtonClose"));
  XWindow question;
  ASSERT_TRUE(WaitForWindow(kMessageTitle, kWindowWaitMs, &question)) << installer.Output();
  ShotOfPage(&question, "close-question");
  // No keeps the page: the question goes, the main window stays and the process runs on.
  ASSERT_NO_FATAL_FAILURE(Click(question, box, "ButtonNo"));
  ASSERT_TRUE(WaitForWindowGone(kMessageTitle, kWindowWaitMs));
  EXPECT_TRUE(WindowShown(kMainTitle));
  EXPECT_TRUE(installer.Running());
  Shot("page-kept");

  // OK ends the installer with nothing installed.
  ASSERT_NO_FATAL_FAILURE(Click(main, page, "ButtonClose"));
  ASSERT_TRUE(WaitForWindow(kMessageTitle, kWindowWaitMs, &question)) << installer.Output();
  Shot("close-question-again");
  // Yes must end the process with exit code 0.
  ASSERT_NO_FATAL_FAILURE(Click(question, box, "ButtonYes"));
  ASSERT_EQ(installer.WaitExit(kRunWaitMs), 0) << installer.Output();
  Shot("ended");
  EXPECT_FALSE(WindowShown(kMainTitle));
  // Nothing installed under Program Files, no skin backup left in setup, and no install report
  // sent to the service.
  EXPECT_FALSE(fs::exists(ProgramFiles() + "/ravlo"));
  EXPECT_FALSE(fs::exists(SetupDir() + "/skin/skin_back.zip"));
  EXPECT_TRUE(InstallForms().empty());
}

TEST_F(InstallE2eTest, QuitQuestionHoldsItsOwnerPage) {
  ProgramProcess& installer = Start(Installer());
  XWindow main = AwaitMainPage(installer, "main-page");
  ASSERT_FALSE(main.id.empty());
  const LayoutPositions page = MainPage(false);
  const LayoutPositions box(SkinZip(), "MxMessageWnd.xml");
  ASSERT_TRUE(page.Loaded()) << page.Error();
  ASSERT_TRUE(box.Loaded()) << box.Error();

  // The page dragged aside by its caption: the question is centred over it.
  ASSERT_TRUE(DragIn(main, page.Width() / 2, 20, -200, 0));
  ASSERT_TRUE(WaitUntil([&] { return WindowFrame(main.id, &main.frame) && main.frame.left < 100; }, kWindowWaitMs))
      << "the page was not moved";
  ASSERT_NO_FATAL_FAILURE(Click(main, page, "ButtonClose"));
  XWindow question;
  ASSERT_TRUE(WaitForWindow(kMessageTitle, kWindowWaitMs, &question)) << installer.Output();
  ShotOfPage(&question, "question-over-its-page");
  // Centres are computed with integer halves, so 1 pixel of tolerance absorbs the rounding on
  // either side.
  EXPECT_NEAR((question.frame.left + question.frame.right) / 2, (main.frame.left + main.frame.right) / 2, 1);
  EXPECT_NEAR((question.frame.top + question.frame.bottom) / 2, (main.frame.top + main.frame.bottom) / 2, 1);

  // The question moved off the install button; the page under it takes no
  // clicks while it is up: no second question, no install.
  ASSERT_TRUE(DragIn(question, 20, 20, 0, 260));
  ASSERT_TRUE(WaitUntil(
      [&] { return WindowFrame(question.id, &question.frame) && question.frame.top > main.frame.top + 340; },
      kWindowWaitMs))
      << "the question was not moved";
  // Both clicks reach the page while the question is up; either one handled would raise a second
  // question or start an install.
  ASSERT_NO_FATAL_FAILURE(Click(main, page, "ButtonClose"));
  ASSERT_NO_FATAL_FAILURE(Click(main, page, "ButtonInstall"));
  Shot("page-clicked-under-the-question");
  // After No, WaitForWindowGone would time out if a queued close click had opened another
  // question.
  ASSERT_NO_FATAL_FAILURE(Click(question, box, "ButtonNo"));
  ASSERT_TRUE(WaitForWindowGone(kMessageTitle, kWindowWaitMs)) << "a second question is up";

  // The page answers again (and has handled all that came before).
  ASSERT_NO_FATAL_FAILURE(Click(main, page, "ButtonCustom"));
  EXPECT_TRUE(WaitUntil([&] { return WindowFrame(main.id, &main.frame) && main.frame.Height() == 550; },
                        kWindowWaitMs))
      << "the page does not answer after the question";
  Shot("page-after-the-question");
  // No message box at all, no progress window, and the installer still running.
  EXPECT_EQ(WindowsShown(kMessageTitle), 0);
  EXPECT_FALSE(WindowShown(kProgressTitle));
  EXPECT_TRUE(installer.Running());
  // The page has logged nothing yet, and no install began.
  for (const std::string& log : Logs("Install")) {
    const std::vector<std::string> messages = testsupport::LogMessages(log);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "start to download package ."), 0) << log;
  }
}

TEST_F(InstallE2eTest, DoubleClickOnInstallRunsOneInstall) {
  ProgramProcess& installer = Start(Installer());
  XWindow main = AwaitMainPage(installer, "main-page");
  ASSERT_FALSE(main.id.empty());
  const LayoutPositions page = MainPage(false);
  ASSERT_TRUE(page.Loaded()) << page.Error();

  // As quick as xdotool's own double click.
  ASSERT_TRUE(DoubleClickIn(main, page.CentreX("ButtonInstall"), page.CentreY("ButtonInstall"), 12));
  XWindow progress;
  ASSERT_TRUE(WaitForWindow(kProgressTitle, kWindowWaitMs, &progress)) << installer.Output();
  ShotOfPage(&progress, "progress-page");
  // One progress window, while the install runs and to its end.
  int most = 0;
  XWindow complete;
  ASSERT_TRUE(WaitUntil(
      [&] {
        most = std::max(most, WindowsShown(kProgressTitle));
        return WindowShown(kCompleteTitle);
      },
      kRunWaitMs))
      << installer.Output();
  EXPECT_EQ(most, 1);
  // Waited for again to fill complete with its frame, which the poll above only tested for
  // presence.
  ASSERT_TRUE(WaitForWindow(kCompleteTitle, kWindowWaitMs, &complete));
  ShotOfPage(&complete, "complete");
  // Close, not quick start, so the product is not started.
  ASSERT_NO_FATAL_FAILURE(Click(complete, LayoutPositions(SkinZip(), "MxInstallCompleteWnd.xml"), "ButtonClose"));
  ASSERT_EQ(installer.WaitExit(kRunWaitMs), 0) << installer.Output();

  // One Install log with one download start, one report with errorCode=0, and the product in the
  // default Program Files folder.
  const std::vector<std::string> logs = Logs("Install");
  ASSERT_EQ(logs.size(), 1u);
  const std::vector<std::string> messages = testsupport::LogMessages(logs[0]);
  EXPECT_EQ(std::count(messages.begin(), messages.end(), "start to download package ."), 1) << logs[0];
  EXPECT_EQ(InstallForms().size(), 1u);
  EXPECT_NE(InstallForms()[0]["body"].asString().find("errorCode=0"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(ProgramFiles() + "/ravlo/ravlo.exe"));
}

TEST_F(InstallE2eTest, RunningProductClosedWhenAnsweredYes) {
  testsupport::StandinProcess running;
  // The product of an earlier install, running from the install directory.
  const std::string product = testsupport::CopyStandin("ravlo.exe", ProgramFiles() + "/ravlo");
  ASSERT_TRUE(running.Start(product, {"--stay"}, "", true));
  ProgramProcess& installer = Start(Installer());
  XWindow main = AwaitMainPage(installer, "main-page");
  ASSERT_FALSE(main.id.empty());

  // With the product running, Install raises a question instead of the progress window.
  ASSERT_NO_FATAL_FAILURE(Click(main, MainPage(false), "ButtonInstall"));
  XWindow question;
  ASSERT_TRUE(WaitForWindow(kMessageTitle, kWindowWaitMs, &question)) << installer.Output();
  ShotOfPage(&question, "running-question");
  // The product is still running while the question waits for its answer.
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
  // Closing the last page starts nothing: the one start recorded is ours.
  EXPECT_EQ(testsupport::Lines(testsupport::ReadHostFile(ProgramFiles() + "/ravlo/ravlo.exe.starts")).size(), 1u);
}

TEST_F(InstallE2eTest, SecondInstallerBringsTheMinimisedFirstToTheFront) {
  ProgramProcess& first = Start(Installer());
  XWindow main = AwaitMainPage(first, "first-installer");
  ASSERT_FALSE(main.id.empty());
  const ScreenImage before = Shot("first-installer-settled");

  // Minimised, as from the taskbar: the window leaves the screen.
  HWND window = FindWindowW(nullptr, L"Vantorix主窗口");
  ASSERT_NE(window, nullptr);
  // A posted WM_SYSCOMMAND with SC_MINIMIZE does what a taskbar click does.
  ASSERT_TRUE(PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0));
  ASSERT_TRUE(WaitForWindowGone(kMainTitle, kWindowWaitMs)) << "the window was not minimised";
  bool gone = false;
  // Over half of the old frame's pixels must change once the window stops being drawn.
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
  // Back in front means its frame looks within 2% of how it looked before minimising.
  ShotWhen(
      "first-installer-in-front", [&](const ScreenImage& shot) { return Differing(shot, before, back.frame) < 0.02; },
      kWindowWaitMs, &front);
  EXPECT_TRUE(front) << "the first installer's page did not come back to the front";
  EXPECT_EQ(IsIconic(window), FALSE);
  EXPECT_TRUE(first.Running());

  // Closed through the question so the first installer also exits with 0.
  ASSERT_NO_FATAL_FAILURE(Click(back, MainPage(false), "ButtonClose"));
  XWindow question;
  ASSERT_TRUE(WaitForWindow(kMessageTitle, kWindowWaitMs, &question));
  ASSERT_NO_FATAL_FAILURE(Click(question, LayoutPositions(SkinZip(), "MxMessageWnd.xml"), "ButtonYes"));
  EXPECT_EQ(first.WaitExit(kRunWaitMs), 0) << first.Output();
}

// Under a window manager that iconifies the page itself (ICCCM: WM_STATE
// Iconic, the window unmapped), every process of the machine sees the page
// minimised, and a second installer brings it back: the window manager maps
// it again when the first asks.
TEST_F(InstallE2eTest, SecondInstallerRestoresTheFirstIconifiedByTheWindowManager) {
  // A window manager on the case's own display; the iconify below goes through it.
  drawtest::TinyWindowManager manager(Display().Name());
  ASSERT_TRUE(manager.Running());
  ProgramProcess& first = Start(Installer());
  XWindow main = AwaitMainPage(first, "first-installer");
  ASSERT_FALSE(main.id.empty());
  const ScreenImage before = Shot("first-installer-settled");
  HWND window = FindWindowW(nullptr, L"Vantorix主窗口");
  ASSERT_NE(window, nullptr);

  // main.id holds the X window id as decimal text; stoul turns it into the number the manager
  // takes.
  manager.Iconify(std::stoul(main.id));
  ASSERT_TRUE(WaitForWindowGone(kMainTitle, kWindowWaitMs));
  // This test is another process of the machine.
  ASSERT_TRUE(WaitUntil([&] { return IsIconic(window) != FALSE; }, kWindowWaitMs)) << first.Output();
  EXPECT_TRUE(IsWindowVisible(window)) << "a minimised window stays visible, as on Windows";
  Shot("iconified");

  ProgramProcess& second = Start(Installer());
  EXPECT_EQ(second.WaitExit(kRunWaitMs), 0) << second.Output();
  XWindow back;
  ASSERT_TRUE(WaitForWindow(kMainTitle, kWindowWaitMs, &back)) << first.Output();
  EXPECT_EQ(back.id, main.id);
  // Brought back, the window is no longer iconic as seen from this process.
  EXPECT_TRUE(WaitUntil([&] { return IsIconic(window) == FALSE; }, kWindowWaitMs));
  bool front = false;
  ShotWhen(
      "first-installer-in-front", [&](const ScreenImage& shot) { return Differing(shot, before, back.frame) < 0.02; },
      kWindowWaitMs, &front);
  EXPECT_TRUE(front) << "the first installer's page did not come back";
  // No state-change request reached the manager: the window came back by being mapped again, not
  // by asking the manager to change its state.
  EXPECT_EQ(manager.ChangeStateRequests(), 0);

  ASSERT_NO_FATAL_FAILURE(Click(back, MainPage(false), "ButtonClose"));
  XWindow question;
  ASSERT_TRUE(WaitForWindow(kMessageTitle, kWindowWaitMs, &question));
  ASSERT_NO_FATAL_FAILURE(Click(question, LayoutPositions(SkinZip(), "MxMessageWnd.xml"), "ButtonYes"));
  EXPECT_EQ(first.WaitExit(kRunWaitMs), 0) << first.Output();
}

}  // namespace
