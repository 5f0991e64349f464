// The window manager's close (its X button, Alt+F4: a WM_DELETE_WINDOW
// client message) sent to every window of both programs at every stage
// where the window is shown. Each case brings the real program to its stage
// on a private X display, closes the window as a window manager would, and
// sees the program either end by itself with the exit code the window's
// close button gives, or go on showing what it should.
#include "case_name.h"
#include "e2e_fixture.h"
#include "log_lines.h"
#include "run_program.h"
#include "standin_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using namespace e2e;

namespace {

class WindowCloseTest;

// One window at one stage.
struct CloseCase {
  std::string name;
  // Brings the program to the stage; gives the window to close (empty id:
  // the stage was not reached, the test has failed).
  std::function<XWindow(WindowCloseTest&)> reach;
  // What must follow the close.
  std::function<void(WindowCloseTest&)> expect;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

// The sample packages unpack in a moment; this many more small files keep
// the archive library busy long enough for a close to arrive meanwhile.
constexpr int kSlowPackageFiles = 6000;

class WindowCloseTest : public E2eTest, public ::testing::WithParamInterface<CloseCase> {
 public:
  using E2eTest::Click;
  using E2eTest::MainPage;
  using E2eTest::ProgramFiles;
  using E2eTest::Service;
  using E2eTest::SetupDir;
  using E2eTest::Start;
  using E2eTest::Shot;
  using E2eTest::ShotOfPage;
  using E2eTest::SkinZip;
  using MachineRootTest::Root;
  using MachineRootTest::WriteMachineJson;

  ProgramProcess* program = nullptr;
  // The product, running from the install directory.
  testsupport::StandinProcess product;
  // The screen when the close was sent.
  ScreenImage beforeClose;

  // A box that came up after the close, once it is drawn over what was
  // there (its window shows the old pixels until it paints).
  void ShotOfBox(XWindow* box, const std::string& page) {
    std::string why;
    bool drawn = false;
    ShotWhen(
        page,
        [&](const ScreenImage& shot) {
          return WindowFrame(box->id, &box->frame) &&
                 shot.CountDiffering(beforeClose, box->frame) > box->frame.Width() * box->frame.Height() / 4 &&
                 PageDrawn(shot, box->frame, &why);
        },
        kWindowWaitMs, &drawn);
    EXPECT_TRUE(drawn) << page << " is not drawn: " << why;
  }

  // ---- the installer ----

  XWindow StartInstaller() {
    program = &Start(SetupDir() + "/install.exe");
    XWindow main;
    EXPECT_TRUE(WaitForWindow(kMainTitle, kWindowWaitMs, &main)) << program->Output();
    if (!main.id.empty()) ShotOfPage(&main, "main-page");
    return main;
  }

  // The main page with the quit question over it.
  XWindow QuitQuestion(const XWindow& main) {
    Click(main, MainPage(false), "ButtonClose");
    XWindow box;
    EXPECT_TRUE(WaitForWindow(kMessageTitle, kWindowWaitMs, &box)) << program->Output();
    return box;
  }

  // Clicks install and gives the progress window.
  XWindow StartInstall(const XWindow& main) {
    Click(main, MainPage(false), "ButtonInstall");
    XWindow progress;
    EXPECT_TRUE(WaitForWindow(kProgressTitle, kWindowWaitMs, &progress)) << program->Output();
    return progress;
  }

  bool InstallLogHas(const std::string& message) {
    for (const std::string& log : Logs("Install")) {
      const std::vector<std::string> messages = testsupport::LogMessages(log);
      if (std::find(messages.begin(), messages.end(), message) != messages.end()) return true;
    }
    return false;
  }

  // The page still answers: the custom section opens (the window grows),
  // which also shows that everything queued before the click was handled.
  void ExpectPageAnswers() {
    XWindow main;
    ASSERT_TRUE(WaitForWindow(kMainTitle, kWindowWaitMs, &main)) << program->Output();
    ASSERT_NO_FATAL_FAILURE(Click(main, MainPage(false), "ButtonCustom"));
    EXPECT_TRUE(WaitUntil([&] { return WindowFrame(main.id, &main.frame) && main.frame.Height() == 550; },
                          kWindowWaitMs))
        << "the main page does not answer";
    EXPECT_TRUE(program->Running());
  }

  // The quit question is up over the page; the installer runs on.
  void ExpectQuitQuestion() {
    XWindow box;
    ASSERT_TRUE(WaitForWindow(kMessageTitle, kWindowWaitMs, &box)) << program->Output();
    ShotOfBox(&box, "quit-question");
    EXPECT_EQ(WindowsShown(kMessageTitle), 1);
    EXPECT_TRUE(WindowShown(kMainTitle));
    EXPECT_TRUE(program->Running());
    // Answered "取消", the page is back.
    ASSERT_NO_FATAL_FAILURE(Click(box, LayoutPositions(SkinZip(), "MxMessageWnd.xml"), "ButtonNo"));
    ASSERT_TRUE(WaitForWindowGone(kMessageTitle, kWindowWaitMs));
    ExpectPageAnswers();
  }

  // The install runs on to the finished window.
  void ExpectInstallToGoOn() {
    XWindow complete;
    ASSERT_TRUE(WaitForWindow(kCompleteTitle, kRunWaitMs, &complete)) << program->Output();
    ShotOfPage(&complete, "complete");
    EXPECT_TRUE(InstallLogHas("unzip package complete ."));
    EXPECT_EQ(Service().Requests("install").size(), 1u);
  }

  // The installer ends by itself, as the window's close button ends it.
  void ExpectInstallerEnds() {
    EXPECT_EQ(program->WaitExit(kRunWaitMs), 0) << program->Output();
    Shot("ended");
    EXPECT_FALSE(fs::exists(ProgramFiles() + "/ravlo/ravlo.exe.starts")) << "the close started the product";
  }

  // A copy of the service's package `base` with many small files more, as
  // `name`, and the catalogue `variant` with it in the place of `base`.
  void ServeSlowPackage(const std::string& variant, const std::string& base, const std::string& name) {
    const std::string content = Root() + "/slow-package";
    std::string output;
    ASSERT_EQ(testsupport::RunProgram({"/usr/bin/7zz", "x", "-y", "-o" + content, Service().Dir() + "/" + base},
                                      &output, 120000),
              0)
        << output;
    fs::create_directories(content + "/resources/many");
    for (int i = 0; i < kSlowPackageFiles; ++i)
      testsupport::WriteHostFile(content + "/resources/many/" + std::to_string(i) + ".txt", std::to_string(i));
    ASSERT_EQ(testsupport::RunProgram({"/usr/bin/7zz", "a", "-t7z", Service().Dir() + "/" + name, content + "/."},
                                      &output, 120000),
              0)
        << output;
    std::string catalogue = testsupport::ReadHostFile(Service().Dir() + "/catalogue-" + variant + ".json");
    const size_t at = catalogue.find(base);
    ASSERT_NE(at, std::string::npos) << catalogue;
    Service().WriteCatalogue(catalogue.replace(at, base.size(), name));
  }

  // ---- the updater ----

  std::string UpdateFolder() const { return ProgramFiles() + "/ravlo/update"; }

  // The product installed, the service offering version 2; the updater
  // started and its window shown.
  XWindow StartUpdater(bool slowDownload, bool slowUnpacking) {
    InstallProduct();
    if (::testing::Test::HasFatalFailure()) return XWindow();
    UseCatalogue("update");
    if (slowUnpacking) ServeSlowPackage("update", "main_1.0.8.7z", "main_1.0.8-many.7z");
    if (slowDownload) Service().SetSwitches(R"({"download": {"chunkBytes": 32768, "chunkDelayMs": 100}})");
    program = &Start(UpdateFolder() + "/update.exe");
    XWindow window;
    EXPECT_TRUE(WaitForWindow(kUpdateTitle, kRunWaitMs, &window)) << program->Output();
    if (!window.id.empty()) ShotOfPage(&window, "update-page");
    return window;
  }

  std::string UpdateLog() {
    std::string all;
    for (const std::string& log : Logs("Update")) all += log;
    return all;
  }
  bool UpdateLogHas(const std::string& message) {
    const std::vector<std::string> messages = testsupport::LogMessages(UpdateLog());
    return std::find(messages.begin(), messages.end(), message) != messages.end();
  }

  // The package step failed as its close button fails it: the failure box
  // is up over the updater's window, and nothing is started.
  void ExpectFailureBox(const std::string& failedLine) {
    XWindow box;
    ASSERT_TRUE(WaitForWindow(kMessageTitle, kRunWaitMs, &box)) << program->Output();
    ShotOfBox(&box, "failure-box");
    EXPECT_TRUE(program->Running());
    EXPECT_TRUE(UpdateLogHas(failedLine)) << UpdateLog();
    EXPECT_TRUE(UpdateLogHas("fail to update Ravlo main package.")) << UpdateLog();
    EXPECT_FALSE(fs::exists(UpdateFolder() + "/launch.exe.starts"));
  }
};

const CloseCase kCases[] = {
    // The installer's main page asks its quit question, collapsed or not.
    {"installer main page",
     [](WindowCloseTest& t) { return t.StartInstaller(); },
     [](WindowCloseTest& t) { t.ExpectQuitQuestion(); }},
    {"installer main page with the custom section",
     [](WindowCloseTest& t) {
       XWindow main = t.StartInstaller();
       t.Click(main, t.MainPage(false), "ButtonCustom");
       EXPECT_TRUE(WaitUntil([&] { return WindowFrame(main.id, &main.frame) && main.frame.Height() == 550; },
                             kWindowWaitMs));
       return main;
     },
     [](WindowCloseTest& t) {
       XWindow box;
       ASSERT_TRUE(WaitForWindow(kMessageTitle, kWindowWaitMs, &box)) << t.program->Output();
       t.ShotOfBox(&box, "quit-question");
       XWindow main;
       ASSERT_TRUE(WaitForWindow(kMainTitle, kWindowWaitMs, &main));
       EXPECT_EQ(main.frame.Height(), 550);
       EXPECT_TRUE(t.program->Running());
     }},
    // The agreement goes as its close button takes it; the page stays.
    {"installer agreement",
     [](WindowCloseTest& t) {
       XWindow main = t.StartInstaller();
       t.Click(main, t.MainPage(false), "ButtonProtocal");
       XWindow agreement;
       EXPECT_TRUE(WaitForWindow(kAgreementTitle, kWindowWaitMs, &agreement));
       return agreement;
     },
     [](WindowCloseTest& t) {
       ASSERT_TRUE(WaitForWindowGone(kAgreementTitle, kWindowWaitMs));
       t.ExpectPageAnswers();
     }},
    // The quit question closed is "not now": the page stays.
    {"installer quit question",
     [](WindowCloseTest& t) { return t.QuitQuestion(t.StartInstaller()); },
     [](WindowCloseTest& t) {
       ASSERT_TRUE(WaitForWindowGone(kMessageTitle, kWindowWaitMs));
       t.ExpectPageAnswers();
     }},
    // The running product's question closed: nothing is ended, the page stays.
    {"installer product running question",
     [](WindowCloseTest& t) {
       const std::string product = testsupport::CopyStandin("ravlo.exe", t.ProgramFiles() + "/ravlo");
       EXPECT_TRUE(t.product.Start(product, {"--stay"}, "", true));
       XWindow main = t.StartInstaller();
       t.Click(main, t.MainPage(false), "ButtonInstall");
       XWindow box;
       EXPECT_TRUE(WaitForWindow(kMessageTitle, kWindowWaitMs, &box));
       return box;
     },
     [](WindowCloseTest& t) {
       ASSERT_TRUE(WaitForWindowGone(kMessageTitle, kWindowWaitMs));
       t.ExpectPageAnswers();
       EXPECT_FALSE(WindowShown(kProgressTitle));
       EXPECT_FALSE(t.InstallLogHas("start to download package ."));
       EXPECT_FALSE(MachineProcessesNamed(t.Root(), "ravlo.exe").empty()) << "the product was ended";
     }},
    // The progress window has no close button: the install runs on.
    {"installer progress while downloading",
     [](WindowCloseTest& t) {
       t.Service().SetSwitches(R"({"download": {"chunkBytes": 32768, "chunkDelayMs": 100}})");
       XWindow progress = t.StartInstall(t.StartInstaller());
       EXPECT_TRUE(WaitUntil([&] { return t.InstallLogHas("start to download package ."); }, kWindowWaitMs));
       EXPECT_FALSE(t.InstallLogHas("download package complete ."));
       return progress;
     },
     [](WindowCloseTest& t) {
       EXPECT_TRUE(WindowShown(kProgressTitle));
       t.ExpectInstallToGoOn();
     }},
    {"installer progress while unpacking",
     [](WindowCloseTest& t) {
       t.ServeSlowPackage("install", "main_1.0.7.7z", "main_1.0.7-many.7z");
       XWindow progress = t.StartInstall(t.StartInstaller());
       EXPECT_TRUE(WaitUntil([&] { return t.InstallLogHas("start to unzip package ."); }, kRunWaitMs));
       EXPECT_FALSE(t.InstallLogHas("unzip package complete ."));
       return progress;
     },
     [](WindowCloseTest& t) { t.ExpectInstallToGoOn(); }},
    // The finished window closes as its close button: the installer ends.
    {"installer finished window",
     [](WindowCloseTest& t) {
       XWindow main = t.StartInstaller();
       t.Click(main, t.MainPage(false), "ButtonInstall");
       XWindow complete;
       EXPECT_TRUE(WaitForWindow(kCompleteTitle, kRunWaitMs, &complete));
       return complete;
     },
     [](WindowCloseTest& t) { t.ExpectInstallerEnds(); }},
    // The failure notice closed: the installer ends as after "确定".
    {"installer failure notice",
     [](WindowCloseTest& t) {
       t.Service().WriteCatalogue(R"({"packages": {}})");
       // The progress window comes and goes in a moment.
       XWindow main = t.StartInstaller();
       t.Click(main, t.MainPage(false), "ButtonInstall");
       XWindow box;
       EXPECT_TRUE(WaitForWindow(kMessageTitle, kRunWaitMs, &box));
       return box;
     },
     [](WindowCloseTest& t) {
       t.ExpectInstallerEnds();
       EXPECT_FALSE(fs::exists(t.ProgramFiles() + "/ravlo/ravlo.exe"));
     }},
    // The updater's window closed while a package downloads or unpacks: as
    // its close button, the step fails and the failure box follows.
    {"updater while downloading",
     [](WindowCloseTest& t) {
       XWindow window = t.StartUpdater(true, false);
       EXPECT_TRUE(WaitUntil([&] { return !t.Service().Requests("download").empty(); }, kRunWaitMs));
       return window;
     },
     [](WindowCloseTest& t) { t.ExpectFailureBox("fail to download update_ravlo.7z."); }},
    {"updater while unpacking",
     [](WindowCloseTest& t) {
       XWindow window = t.StartUpdater(false, true);
       EXPECT_TRUE(WaitUntil([&] { return t.UpdateLogHas("download update_ravlo.7z success."); }, kRunWaitMs));
       EXPECT_FALSE(t.UpdateLogHas("unzip update_ravlo.7z success."));
       return window;
     },
     [](WindowCloseTest& t) { t.ExpectFailureBox("fail to unzip update_ravlo.7z."); }},
    // The updater's notice closed: it ends as after "确定".
    {"updater notice",
     [](WindowCloseTest& t) {
       t.WriteMachineJson(R"({"network": false, "screen": [1280, 1024]})");
       t.program = &t.Start(t.SetupDir() + "/update.exe");
       XWindow box;
       EXPECT_TRUE(WaitForWindow(kMessageTitle, kWindowWaitMs, &box)) << t.program->Output();
       return box;
     },
     [](WindowCloseTest& t) {
       EXPECT_EQ(t.program->WaitExit(kRunWaitMs), 0) << t.program->Output();
       EXPECT_TRUE(t.UpdateLogHas("network is bad.")) << t.UpdateLog();
       EXPECT_FALSE(fs::exists(t.SetupDir() + "/launch.exe.starts"));
     }},
    // The failure box closed: the updater ends and starts nothing.
    {"updater failure box",
     [](WindowCloseTest& t) {
       t.StartUpdater(true, false);
       XWindow window;
       EXPECT_TRUE(WaitForWindow(kUpdateTitle, kWindowWaitMs, &window));
       EXPECT_TRUE(WaitUntil([&] { return !t.Service().Requests("download").empty(); }, kRunWaitMs));
       t.Click(window, LayoutPositions(t.UpdateFolder() + "/skin/skin.zip", "MxUpdateWnd.xml"), "ButtonCancel");
       XWindow box;
       EXPECT_TRUE(WaitForWindow(kMessageTitle, kRunWaitMs, &box));
       return box;
     },
     [](WindowCloseTest& t) {
       EXPECT_EQ(t.program->WaitExit(kRunWaitMs), 0) << t.program->Output();
       t.Shot("ended");
       EXPECT_FALSE(fs::exists(t.UpdateFolder() + "/launch.exe.starts"));
       EXPECT_FALSE(fs::exists(t.Root() + "/browser.jsonl"));
     }},
};

TEST_P(WindowCloseTest, AsItsCloseButtonOrKeptOpen) {
  const CloseCase& c = GetParam();
  XWindow window = c.reach(*this);
  ASSERT_FALSE(HasFailure()) << "the stage was not reached";
  ASSERT_FALSE(window.id.empty());
  beforeClose = Shot("before-close");
  ASSERT_TRUE(SendCloseRequest(window));
  c.expect(*this);
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, WindowCloseTest, ::testing::ValuesIn(kCases), testsupport::CaseName());

}  // namespace
