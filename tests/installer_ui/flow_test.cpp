// The installer's flow through its windows: the install from the page to
// the finished window, its failures, the environment check's answers and
// the start-up failures.
#include <algorithm>
#include <filesystem>

#include "IInstallKernel.h"
#include "InstallerMessages.h"
#include "MxInstallMainWnd.h"
#include "installer_fixture.h"
#include "machine_root.h"
#include "standin_process.h"

namespace uitest {
namespace {

namespace fs = std::filesystem;
using DuiLib::CProgressUI;

class InstallFlowTest : public InstallerUiTest {
 protected:
  // The page is ready (InitWindow succeeded).
  std::function<bool()> PageReady() {
    return [this] { return page.IsInitialised() != 0; };
  }
  HWND Main() const { return page.GetHWND(); }
  // The shown message box with this text.
  std::function<bool()> BoxSays(const std::string& text) {
    return [text] {
      HWND box = FindShown(L"MxInstallMessageWnd");
      return box != nullptr && TextOf(box, L"TextContent") == text;
    };
  }
  static void ClickInBox(const wchar_t* button) { Click(FindShown(L"MxInstallMessageWnd"), button); }
  // No installer window but the page is up, and the page is shown.
  bool OnlyThePage() const {
    return IsWindowVisible(Main()) && !FindShown(L"MxInstallMessageWnd") && !FindShown(L"MxInstallProgressWnd") &&
           !FindShown(L"MxInstallCompleteWnd");
  }
  void SmallPackage() { MakePackage({{"bin/ravlo.exe", "@ravlo"}, {"readme.txt", "Vantorix"}}); }

  // Install from the page; the failure notice must read `text`.
  void ExpectInstallFailure(const std::string& text, int code) {
    UiScript script;
    script.Then("the page", PageReady(), [this] { Click(Main(), L"ButtonInstall"); })
        .Then("the failure notice", BoxSays(text), [this] {
          HWND box = FindShown(L"MxInstallMessageWnd");
          EXPECT_EQ(GetWindow(box, GW_OWNER), Main()) << "a notice of the initialised page has it as owner";
          EXPECT_FALSE(IsWindowVisible(Main()));
          EXPECT_EQ(FindAny(L"MxInstallProgressWnd"), nullptr) << "the progress window closed";
          EXPECT_EQ(StatisticsForms().size(), 1u) << "uploaded before the notice";
          ClickInBox(L"ButtonYes");
        });
    ASSERT_TRUE(script.Run([this] { OpenMainWindow(page); }));
    std::vector<Json::Value> forms = StatisticsForms();
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_EQ(forms[0]["errorCode"].asString(), std::to_string(code));
    EXPECT_FALSE(fs::exists(SetupDir() + "/skin/skin_back.zip"));
  }

  MxInstallMainWnd page;
};

TEST_F(InstallFlowTest, InstallsThroughTheProgressWindowAndQuickStartsTheProgram) {
  // A download slow enough to be watched, and a part that unpacks slowly.
  std::map<std::string, std::string> files = {{"bin/ravlo.exe", "@ravlo"}, {"data/letters.bin", Letters(48 << 20, 5)}};
  for (int i = 0; i < 1500; ++i)
    files["data/parts/" + std::to_string(i) + ".txt"] = "part " + std::to_string(i);
  MakePackage(files);
  Service().SetSwitches(R"({"download": {"chunkBytes": 65536, "chunkDelayMs": 10}})");

  struct Reading {
    DWORD at;
    int value;
    std::string text;
  };
  std::vector<Reading> readings;
  bool pageHidden = true;
  UiScript script;
  script.Watch([&] {
    HWND progress = FindShown(L"MxInstallProgressWnd");
    if (progress == nullptr)
      return;
    pageHidden = pageHidden && !IsWindowVisible(Main());
    auto* bar = static_cast<CProgressUI*>(Control(progress, L"Progress"));
    Reading now = {GetTickCount(), bar->GetValue(), TextOf(progress, L"LabelInstallText")};
    if (readings.empty() || readings.back().value != now.value || readings.back().text != now.text)
      readings.push_back(now);
  });
  script
      .Then("the page", PageReady(),
            [&] {
              SIZE size = ClientSize(Main());
              EXPECT_EQ(size.cx, 740);
              EXPECT_EQ(size.cy, 460);
              EXPECT_TRUE(Control(Main(), L"ButtonInstall")->IsEnabled()) << "the layout checks the agreement";
              Click(Main(), L"CheckBoxAgreeProtocal");
            })
      .Then("install disabled", [&] { return !Control(Main(), L"ButtonInstall")->IsEnabled(); },
            [&] {
              Click(Main(), L"ButtonInstall");  // disabled: nothing
              Click(Main(), L"CheckBoxAgreeProtocal");
            })
      .Then("install enabled", [&] { return Control(Main(), L"ButtonInstall")->IsEnabled(); },
            [&] {
              EXPECT_EQ(FindAny(L"MxInstallProgressWnd"), nullptr);
              Click(Main(), L"ButtonInstall");
            })
      .Then("the finished window", [] { return FindShown(L"MxInstallCompleteWnd") != nullptr; },
            [&] {
              HWND complete = FindShown(L"MxInstallCompleteWnd");
              EXPECT_FALSE(IsWindowVisible(Main())) << "the page is not shown again";
              EXPECT_EQ(FindAny(L"MxInstallProgressWnd"), nullptr);
              EXPECT_EQ(GetPropW(complete, SingleInstanceWord), reinterpret_cast<HANDLE>(1));
              Click(complete, L"ButtonQuickStart");
            });
  ASSERT_TRUE(script.Run([&] { OpenMainWindow(page); }));
  EXPECT_TRUE(pageHidden) << "the page stays hidden while the progress window runs";

  // The bar: the MB line while downloading, then the phase text; it only
  // grows.
  ASSERT_GE(readings.size(), 3u);
  bool sawMbLine = false, sawSizes = false, sawPhase = false;
  for (size_t i = 0; i < readings.size(); ++i) {
    const Reading& r = readings[i];
    if (r.text.rfind("下载必要组件(", 0) == 0) {
      sawMbLine = true;
      EXPECT_FALSE(sawPhase) << "the MB line comes before the phase text";
      EXPECT_NE(r.text.find("MB), 请稍等..."), std::string::npos) << r.text;
      EXPECT_LE(r.value, 50);
      sawSizes = sawSizes || (r.text.find("/0.0MB") == std::string::npos && r.value > 0);
    } else if (r.text == "正在下载安装包，请稍等……" || r.text == "正在解压，请稍等……") {
      // The progress state's phase text, once the download has finished:
      // a quick extraction may end between two ticks of the timer.
      sawPhase = true;
      EXPECT_GE(r.value, 50);
      EXPECT_LE(r.value, 95);
    }
    if (i > 0) {
      EXPECT_GE(r.value, readings[i - 1].value);
    }
  }
  // The window's timer (500 ms) paces what it shows: no more changes than
  // its ticks in that time.
  DWORD span = readings.back().at - readings.front().at;
  EXPECT_LE(readings.size() - 1, span / 500 + 2) << span << " ms";
  EXPECT_TRUE(sawMbLine);
  EXPECT_TRUE(sawSizes) << "the line showed the download's figures";
  std::string seen;
  for (const Reading& r : readings)
    seen += std::to_string(r.at - readings[0].at) + "ms " + std::to_string(r.value) + "% " + r.text + "\n";
  EXPECT_TRUE(sawPhase) << seen;

  // Quick start ran the main program from the install directory; the quit
  // removed the skin backup; one statistics form went out.
  std::string starts = InstallDir() + "/bin/ravlo.exe.starts";
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(starts) && !testsupport::ReadHostFile(starts).empty(); }));
  EXPECT_NE(testsupport::ReadHostFile(starts).find("ravlo"), std::string::npos);
  EXPECT_FALSE(fs::exists(SetupDir() + "/skin/skin_back.zip"));
  std::vector<Json::Value> forms = StatisticsForms();
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0]["errorCode"].asString(), "0");
  EXPECT_EQ(forms[0]["macAddress"].asString(), "00-1A-2B-3C-4D-5E");
  EXPECT_EQ(forms[0]["errorMsg"].asString(), "安装成功");
  EXPECT_EQ(forms[0]["stage"].asString(), "0");

  // The page named the log: Install<UTC time stamp>.log in the work directory.
  std::vector<std::string> logs;
  for (const auto& entry : fs::directory_iterator(WorkDir()))
    logs.push_back(entry.path().filename().string());
  EXPECT_EQ(std::count_if(logs.begin(), logs.end(),
                          [](const std::string& name) {
                            return name.size() == 25 && name.rfind("Install", 0) == 0 &&
                                   name.find_first_not_of("0123456789", 7) == 21 && name.substr(21) == ".log";
                          }),
            1)
      << ::testing::PrintToString(logs);
  EXPECT_NE(ReadLogs().find("out of thread"), std::string::npos);
}

TEST_F(InstallFlowTest, OneInstallWhateverStartsItAgain) {
  SmallPackage();
  Service().SetSwitches(R"({"download": {"chunkBytes": 4096, "chunkDelayMs": 20}})");
  UiScript script;
  script
      .Then("the page", PageReady(),
            [this] {
              // What a double click on the install button leaves queued.
              PostMessageW(Main(), WM_INSTALL_START, 0, 0);
              PostMessageW(Main(), WM_INSTALL_START, 0, 0);
            })
      .Then("the progress window", [] { return FindShown(L"MxInstallProgressWnd") != nullptr; },
            [this] {
              // A click that reaches the hidden page is not the user's.
              Click(Main(), L"ButtonClose");
              PostMessageW(Main(), WM_INSTALL_START, 0, 0);
            })
      .Then("the finished window", [] { return FindShown(L"MxInstallCompleteWnd") != nullptr; },
            [this] {
              EXPECT_EQ(FindShown(L"MxInstallMessageWnd"), nullptr) << "the hidden page asked its quit question";
              PostMessageW(Main(), WM_INSTALL_START, 0, 0);
              Click(FindShown(L"MxInstallCompleteWnd"), L"ButtonClose");
            });
  ASSERT_TRUE(script.Run([this] { OpenMainWindow(page); }));
  EXPECT_EQ(StatisticsForms().size(), 1u);
  const std::string logs = ReadLogs();
  size_t starts = 0;
  for (size_t at = logs.find("start to download package ."); at != std::string::npos;
       at = logs.find("start to download package .", at + 1))
    ++starts;
  EXPECT_EQ(starts, 1u) << logs;
}

TEST_F(InstallFlowTest, DownloadFailureIsReported) {
  Service().WriteCatalogue(R"({"packages": {}})");
  ExpectInstallFailure("下载失败", 1);
}

TEST_F(InstallFlowTest, DamagedArchiveIsReported) {
  ServeRawPackage("7z but not quite: " + Letters(4096, 3));
  ExpectInstallFailure("解压失败", 2);
}

TEST_F(InstallFlowTest, FailureCodesShowTheirNoticeOrNothing) {
  const struct {
    WPARAM code;
    const char* text;  // null: nothing is shown
  } cases[] = {{0, nullptr}, {3, "安装失败"}, {4, "安装失败"}, {5, "安装失败"}, {6, "安装失败"},
               {7, "安装失败"}, {8, "安装失败"}, {9, "安装失败"}, {10, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    MxInstallMainWnd window;
    int ticks = 0;
    UiScript script;
    script.Then("the page", [&] { return window.IsInitialised() != 0; },
                [&] { PostMessageW(window.GetHWND(), WM_INSTALL_FAILED, c.code, 0); });
    if (c.text) {
      script.Then("the notice", BoxSays(c.text), [] { ClickInBox(L"ButtonYes"); });
    } else {
      script.Then("a while", [&] { return ++ticks > 15; },
                  [&] {
                    EXPECT_EQ(FindAny(L"MxInstallMessageWnd"), nullptr);
                    EXPECT_TRUE(IsWindowVisible(window.GetHWND()));
                    PostQuitMessage(0);
                  });
    }
    ASSERT_TRUE(script.Run([&] { OpenMainWindow(window); }));
    EXPECT_EQ(script.Pending(), 0u);
  }
}

TEST_F(InstallFlowTest, EnvironmentAnswersKeepThePage) {
  SmallPackage();  // its size is what the disk must hold
  std::string machine = R"("network": true, "adapters": [{"type": 6, "mac": "00-1A-2B-3C-4D-5E"}])";
  UiScript script;
  script
      .Then("the page", PageReady(),
            [&] {
              WriteMachineJson("{" + machine + R"(, "network": false})");
              Click(Main(), L"ButtonInstall");
            })
      .Then("no network", BoxSays("网络异常，请您检查网络后再重试"),
            [&] {
              EXPECT_FALSE(Control(FindShown(L"MxInstallMessageWnd"), L"ButtonNo")->IsVisible());
              ClickInBox(L"ButtonYes");
            })
      .Then("the page again", [&] { return OnlyThePage(); },
            [&] {
              WriteMachineJson("{" + machine + R"(, "diskFree": {"C": 1000}})");
              Click(Main(), L"ButtonInstall");
            })
      .Then("no disk space", BoxSays("磁盘空间不足，请清理空间后再试"), [] { ClickInBox(L"ButtonYes"); })
      .Then("the page again", [&] { return OnlyThePage(); },
            [&] {
              // A folder on a drive that does not exist.
              WriteMachineJson("{" + machine + R"(, "browseFolder": "Q:\\"})");
              Click(Main(), L"ButtonCustom");
            })
      .Then("the custom section", [&] { return CustomSectionShown(Main()); },
            [&] { Click(Main(), L"ButtonBrowser"); })
      .Then("the folder chosen", [&] { return TextOf(Main(), L"EditDirectory") == "Q:\\ravlo\\"; },
            [&] { Click(Main(), L"ButtonInstall"); })
      .Then("bad path", BoxSays("安装路径不合法，请重新选择"), [] { ClickInBox(L"ButtonYes"); })
      // The quit confirmation: No, then its close button, keep the page;
      // Yes quits.
      .Then("the page again", [&] { return OnlyThePage(); }, [&] { Click(Main(), L"ButtonClose"); })
      .Then("quit confirmation", BoxSays("您确定要退出安装吗?"),
            [] {
              HWND box = FindShown(L"MxInstallMessageWnd");
              EXPECT_EQ(TextOf(box, L"ButtonYes"), "确定");
              EXPECT_EQ(TextOf(box, L"ButtonNo"), "取消");
              EXPECT_TRUE(Control(box, L"ButtonNo")->IsVisible());
              Click(box, L"ButtonNo");
            })
      .Then("the page again", [&] { return OnlyThePage(); }, [&] { Click(Main(), L"ButtonClose"); })
      .Then("quit confirmation", BoxSays("您确定要退出安装吗?"), [] { ClickInBox(L"ButtonClose"); })
      .Then("the page again", [&] { return OnlyThePage(); }, [&] { Click(Main(), L"ButtonClose"); })
      .Then("quit confirmation", BoxSays("您确定要退出安装吗?"), [] { ClickInBox(L"ButtonYes"); });
  ASSERT_TRUE(script.Run([&] { OpenMainWindow(page); }));
  EXPECT_EQ(script.Pending(), 0u);
  EXPECT_EQ(FindAny(L"MxInstallProgressWnd"), nullptr);
  EXPECT_TRUE(StatisticsForms().empty()) << "nothing was installed";
}

// The path check relies on Windows refusing to make the install folder, and
// on the installer's own files (the updater's, its skin) fitting below it: a
// folder name Windows refuses, or a folder of 238 characters, gets the
// notice, leaves the disk as it was and sends the service nothing.
TEST_F(InstallFlowTest, InstallFolderNamesWindowsRefusesGetTheNotice) {
  SmallPackage();
  const std::string machine = R"("network": true, "adapters": [{"type": 6, "mac": "00-1A-2B-3C-4D-5E"}])";
  struct Case {
    std::string folderJson;  // the folder the machine's user picks, as JSON text
    std::string shown;       // the install directory the page then shows
  };
  const std::vector<Case> cases = {
      {R"(C:\\Program Files (x86)\\bad|dir?\\)", R"(C:\Program Files (x86)\bad|dir?\ravlo\)"},
      {R"(C:\\Program Files (x86)\\a<b>)", R"(C:\Program Files (x86)\a<b>\ravlo\)"},
      {R"(C:\\Program Files (x86)\\x:y)", R"(C:\Program Files (x86)\x:y\ravlo\)"},
      {R"(C:\\Program Files (x86)\\say \"hi\")", R"(C:\Program Files (x86)\say "hi"\ravlo\)"},
      {R"(C:\\Program Files (x86)\\all*)", R"(C:\Program Files (x86)\all*\ravlo\)"},
      {R"(C:\\Program Files (x86)\\tab\there)", "C:\\Program Files (x86)\\tab\there\\ravlo\\"},
      {R"(C:\\Program Files (x86)\\CON)", R"(C:\Program Files (x86)\CON\ravlo\)"},
      {R"(C:\\Program Files (x86)\\lpt1.files)", R"(C:\Program Files (x86)\lpt1.files\ravlo\)"},
      {R"(C:\\Program Files (x86)\\)" + std::string(208, 'd'),
       R"(C:\Program Files (x86)\)" + std::string(208, 'd') + R"(\ravlo\)"},
  };
  ASSERT_EQ(cases.back().shown.size(), 238u);
  fs::create_directories(DriveC() + "/Program Files (x86)");
  // The drive, but for the install logs the check writes.
  auto tree = [this] {
    std::vector<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(DriveC())) {
      if (entry.path().parent_path() != WorkDir()) paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  };
  std::vector<std::string> before;
  auto choose = [this, machine](const Case& c) {
    WriteMachineJson("{" + machine + R"(, "browseFolder": ")" + c.folderJson + "\"}");
    Click(Main(), L"ButtonBrowser");
  };

  UiScript script;
  script.Then("the page", PageReady(), [&] { Click(Main(), L"ButtonCustom"); })
      .Then("the custom section", [&] { return CustomSectionShown(Main()); },
            [&] {
              before = tree();
              choose(cases[0]);
            });
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case c = cases[i];
    script.Then("the folder chosen: " + c.shown, [this, c] { return TextOf(Main(), L"EditDirectory") == c.shown; },
                [this] { Click(Main(), L"ButtonInstall"); })
        .Then("bad path: " + c.shown, BoxSays("安装路径不合法，请重新选择"),
              [] { ClickInBox(L"ButtonYes"); })
        .Then("the page again", [this] { return OnlyThePage(); },
              [&, i] {
                EXPECT_EQ(tree(), before) << cases[i].shown << ": nothing made";
                if (i + 1 < cases.size()) {
                  choose(cases[i + 1]);
                } else {
                  Click(Main(), L"ButtonClose");
                }
              });
  }
  script.Then("quit confirmation", BoxSays("您确定要退出安装吗?"), [] { ClickInBox(L"ButtonYes"); });
  ASSERT_TRUE(script.Run([&] { OpenMainWindow(page); }));
  EXPECT_EQ(script.Pending(), 0u);
  EXPECT_FALSE(before.empty());
  EXPECT_TRUE(Service().Requests().empty()) << "no query, no statistics";
  EXPECT_EQ(FindAny(L"MxInstallProgressWnd"), nullptr);
  const std::string logs = ReadLogs();
  size_t refusals = 0;
  for (size_t at = logs.find("install path is invalid ."); at != std::string::npos;
       at = logs.find("install path is invalid .", at + 1))
    ++refusals;
  EXPECT_EQ(refusals, cases.size());
}

class RunningProductTest : public InstallFlowTest {
 protected:
  void SetUp() override {
    InstallFlowTest::SetUp();
    // The product's main program running from the install directory.
    std::string program = testsupport::CopyStandin("ravlo.exe", InstallDir());
    ASSERT_TRUE(product.Start(program, {"--stay"}, "", true));
  }
  testsupport::StandinProcess product;
};

TEST_F(RunningProductTest, YesEndsTheProgramAndInstalls) {
  SmallPackage();
  UiScript script;
  script.Then("the page", PageReady(), [&] { Click(Main(), L"ButtonInstall"); })
      .Then("the question", BoxSays("检测到Vantorix正在运行，您确定要关闭加速器覆盖安装吗?"),
            [] { ClickInBox(L"ButtonYes"); })
      .Then("the finished window", [] { return FindShown(L"MxInstallCompleteWnd") != nullptr; },
            [] { Click(FindShown(L"MxInstallCompleteWnd"), L"ButtonClose"); });
  ASSERT_TRUE(script.Run([&] { OpenMainWindow(page); }));
  EXPECT_TRUE(WaitUntil([&] { return !testsupport::ProcessRunning(product.Pid()); }));
  EXPECT_TRUE(fs::exists(InstallDir() + "/bin/ravlo.exe")) << "installed";
  EXPECT_FALSE(fs::exists(InstallDir() + "/bin/ravlo.exe.starts")) << "close starts nothing";
  ASSERT_EQ(StatisticsForms().size(), 1u);
}

TEST_F(RunningProductTest, CloseKeepsThePageAndNoQuits) {
  UiScript script;
  script.Then("the page", PageReady(), [&] { Click(Main(), L"ButtonInstall"); })
      .Then("the question", BoxSays("检测到Vantorix正在运行，您确定要关闭加速器覆盖安装吗?"),
            [] { ClickInBox(L"ButtonClose"); })
      .Then("the page again", [&] { return OnlyThePage(); }, [&] { Click(Main(), L"ButtonInstall"); })
      .Then("the question", BoxSays("检测到Vantorix正在运行，您确定要关闭加速器覆盖安装吗?"),
            [] { ClickInBox(L"ButtonNo"); });
  ASSERT_TRUE(script.Run([&] { OpenMainWindow(page); }));
  EXPECT_EQ(script.Pending(), 0u);
  EXPECT_EQ(FindAny(L"MxInstallProgressWnd"), nullptr);
  EXPECT_TRUE(testsupport::ProcessRunning(product.Pid())) << "No leaves the program running";
  EXPECT_FALSE(fs::exists(SetupDir() + "/skin/skin_back.zip"));
}

TEST_F(InstallFlowTest, StartupFailuresShowANoticeWithoutOwnerAndQuit) {
  const struct {
    const char* name;
    bool network;
    bool installJson;
    const char* text;
  } cases[] = {{"no network", false, true, "网络异常，请您检查网络后再重试"},
               {"no install.json", true, false, "程序初始化失败"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteMachineJson(c.network ? R"({"network": true})" : R"({"network": false})");
    if (!c.installJson)
      fs::remove(SetupDir() + "/install.json");
    MxInstallMainWnd window;
    UiScript script;
    script.Then("the notice", BoxSays(c.text), [&] {
      HWND box = FindShown(L"MxInstallMessageWnd");
      EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr);
      EXPECT_EQ(window.IsInitialised(), 0);
      EXPECT_FALSE(Control(box, L"ButtonNo")->IsVisible());
      Click(box, L"ButtonYes");
    });
    ASSERT_TRUE(script.Run([&] { OpenMainWindow(window); }));
    EXPECT_EQ(script.Pending(), 0u);
    EXPECT_EQ(window.IsInitialised(), 0);
  }
}

}  // namespace
}  // namespace uitest
