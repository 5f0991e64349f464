// Every ending of the update run, with the real update.exe on an installed
// machine against the demo service and packages made by 7zz.
#include "flow_fixture.h"

#include <filesystem>
#include <sstream>

#include "archive_maker.h"
#include "case_name.h"
#include "machine_root.h"
#include "test_files.h"

namespace updatertest {
namespace {

namespace fs = std::filesystem;

const int StartTimeoutMs = 30000;

// "errorMsg=..." of the result texts, as sent (UTF-8 on this machine).
const char* const ResultText[] = {"更新成功", "更新下载失败", "更新文件损坏", "更新文件解压失败"};

// The start of a statistics form up to its error text.
std::string FormHead(int object, int code) {
  return "macAddress=00-1A-2B-3C-4D-5E&updateObj=" + std::to_string(object) + "&errorCode=" +
         std::to_string(code) + "&errorMsg=" + ResultText[code] + "&startedAt=";
}

bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

// ---- endings with a notice ----

struct NoticeCase {
  std::string name;
  void (*prepare)(UpdaterFlowTest* test);
  std::string logLine;
};

void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }

class NoticeEndingTest : public UpdaterFlowTest, public ::testing::WithParamInterface<NoticeCase> {
 public:
  using UpdaterFlowTest::ProductUpdateJson;
  using UpdaterFlowTest::WriteMachineJson;
};

TEST_P(NoticeEndingTest, BoxAnsweredThenTheRunEnds) {
  WriteCatalogue({2, "", ""}, {2, "", ""}, {2, "", ""});
  GetParam().prepare(this);
  StartUpdater();
  ClickInMessageBox(L"ButtonYes", 1);
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  std::vector<std::string> log = LogMessages();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "OnPrepare Into.");
  EXPECT_EQ(log[1], GetParam().logLine);
  EXPECT_EQ(log.size(), 2u);
  // Nothing was asked, reported or started.
  EXPECT_TRUE(Service().Requests("query").empty());
  EXPECT_TRUE(StatisticsBodies().empty());
  EXPECT_FALSE(fs::exists(UpdateDir() + "/launch.exe.starts"));
}

INSTANTIATE_TEST_SUITE_P(
    Endings, NoticeEndingTest,
    ::testing::Values(
        NoticeCase{"no network",
                   [](UpdaterFlowTest* t) {
                     static_cast<NoticeEndingTest*>(t)->WriteMachineJson(R"({"network": false})");
                   },
                   "network is bad."},
        NoticeCase{"update json missing",
                   [](UpdaterFlowTest* t) { fs::remove(static_cast<NoticeEndingTest*>(t)->ProductUpdateJson()); },
                   "failed to init config from update.json."},
        NoticeCase{"update json not json",
                   [](UpdaterFlowTest* t) {
                     testsupport::WriteHostFile(static_cast<NoticeEndingTest*>(t)->ProductUpdateJson(), "<html>");
                   },
                   "failed to init config from update.json."},
        NoticeCase{"package version is a number",
                   [](UpdaterFlowTest* t) {
                     testsupport::WriteHostFile(static_cast<NoticeEndingTest*>(t)->ProductUpdateJson(),
                                                R"({"updateupdate": {"version": 3}})");
                   },
                   "failed to init config from update.json."},
        NoticeCase{"update json nested beyond the reader's limit",
                   [](UpdaterFlowTest* t) {
                     testsupport::WriteHostFile(static_cast<NoticeEndingTest*>(t)->ProductUpdateJson(),
                                                "{\"a\": " + std::string(100000, '['));
                   },
                   "failed to init config from update.json."}),
    testsupport::CaseName());

// ---- the main window cannot be made ----

TEST_F(UpdaterFlowTest, AMainWindowThatCannotBeCreatedEndsTheProgramWithOne) {
  WriteCatalogue({1, "", ""}, {2, "", ""}, {2, "", ""});
  enginetest::CopyHostFile(std::string(RAVLO_BUILD_DIR) + "/tests/update_observer", UpdateDir() + "/update.exe");
  ::setenv("UPDATE_OBSERVER_REFUSE_WINDOW", "1", 1);
  StartUpdater();
  ::unsetenv("UPDATE_OBSERVER_REFUSE_WINDOW");
  EXPECT_EQ(WaitUpdaterExit(), 1u);
  EXPECT_EQ(LogMessages(), std::vector<std::string>{"failed to create main window, updater exits."});
  EXPECT_TRUE(Service().Requests("query").empty());
  EXPECT_FALSE(fs::exists(UpdateDir() + "/launch.exe.starts"));
}

// ---- nothing to update ----

TEST_F(UpdaterFlowTest, NothingToUpdateStartsTheLauncherFromTheUpdaterFolder) {
  WriteCatalogue({1, "", ""}, {1, "", ""}, {1, "", ""});
  StartUpdater();
  Json::Value start = enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");
  EXPECT_EQ(start["cwdWindows"].asString(), UpdateDirWindows);
  EXPECT_EQ(start["show"].asInt(), SW_SHOW);
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"OnPrepare Into.",
                                                      "no need update Ravlo and RavloDelta, now run launch.exe",
                                                      "OnPrepare Out."}));
  std::vector<Json::Value> queries = Service().Requests("query");
  ASSERT_EQ(queries.size(), 3u);
  EXPECT_EQ(queries[0]["params"]["packageName"].asString(), "update");
  EXPECT_EQ(queries[1]["params"]["packageName"].asString(), "ravlo");
  EXPECT_EQ(queries[2]["params"]["packageName"].asString(), "ravlodelta");
  EXPECT_EQ(queries[2]["params"]["channel"].asString(), "portal");
  EXPECT_EQ(queries[2]["params"]["versionCode"].asString(), "1");
  EXPECT_TRUE(StatisticsBodies().empty());
  EXPECT_EQ(Starts("launch.exe").size(), 1u);
}


// ---- product packages installed ----

struct ProductCase {
  std::string name;
  bool mainNewer;
  bool deltaNewer;
  // The main package brings an update.json whose delta version is current:
  // the delta, newer at first, is current when asked again.
  bool mainMakesDeltaCurrent;
  std::vector<int> objects;  // statistics forms, in order
  std::string mainVersion, deltaVersion;  // in update.json afterwards
  bool outLine;  // "OnPrepare Out." at the end
};

void PrintTo(const ProductCase& c, std::ostream* os) { *os << c.name; }

class ProductUpdateTest : public UpdaterFlowTest, public ::testing::WithParamInterface<ProductCase> {};

TEST_P(ProductUpdateTest, PackagesInstalledVersionsStampedLauncherStarted) {
  const ProductCase& c = GetParam();
  std::map<std::string, std::string> mainFiles = {{"ravlo.txt", "version 2"},
                                                  {"bin/ravlo.dll", std::string(300000, 'm')}};
  if (c.mainMakesDeltaCurrent) mainFiles["resources/cplus-module/update.json"] = UpdateJsonText("1", "1", "5");
  MakePackage("main_2.7z", mainFiles);
  MakePackage("delta_5.7z", {{"delta.txt", "delta 5"}, {"bin/patch.dat", std::string(100000, 'd')}});
  WriteCatalogue({1, "", ""}, {c.mainNewer ? 2 : 1, "main_2.7z", ""}, {c.deltaNewer ? 5 : 1, "delta_5.7z", ""});

  StartUpdater();
  Json::Value start = enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");
  EXPECT_EQ(start["cwdWindows"].asString(), UpdateDirWindows);
  EXPECT_EQ(WaitUpdaterExit(), 0u);

  // The packages are unpacked into the install directory and removed.
  EXPECT_EQ(testsupport::ReadHostFile(InstallDir() + "/ravlo.txt"), c.mainNewer ? "version 2" : "version 1");
  EXPECT_EQ(fs::exists(InstallDir() + "/bin/ravlo.dll"), c.mainNewer);
  EXPECT_EQ(fs::exists(InstallDir() + "/delta.txt"), c.objects.back() == 2);
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_ravlo.7z"));
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_ravlodelta.7z"));

  // Both versions are JSON strings; the rest of the file stays.
  Json::Value config = ReadJson(ProductUpdateJson());
  EXPECT_EQ(config["updateravlo"]["version"], Json::Value(c.mainVersion));
  EXPECT_EQ(config["updateravlodelta"]["version"], Json::Value(c.deltaVersion));
  EXPECT_EQ(config["updateravlo"]["packagename"], Json::Value("ravlo"));
  EXPECT_EQ(config["updateurl"], Json::Value(Service().QueryUrl()));
  EXPECT_NE(testsupport::ReadHostFile(ProductUpdateJson()).find("\r\n"), std::string::npos);

  std::vector<std::string> forms = StatisticsBodies();
  ASSERT_EQ(forms.size(), c.objects.size());
  for (size_t i = 0; i < forms.size(); i++)
    EXPECT_TRUE(StartsWith(forms[i], FormHead(c.objects[i], 0))) << forms[i];

  std::vector<std::string> log = LogMessages();
  if (c.mainNewer) {
    EXPECT_TRUE(HasInOrder(log, {"download update_ravlo.7z success.", "unzip update_ravlo.7z success.",
                                 "start to upload update result.", "finish to upload update result."}));
  }
  if (c.objects.back() == 2) {
    EXPECT_TRUE(HasInOrder(log, {"download update_ravlodelta.7z success.", "unzip update_ravlodelta.7z success."}));
  }
  EXPECT_EQ(log.back() == "OnPrepare Out.", c.outLine) << log.back();
  EXPECT_EQ(Starts("launch.exe").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, ProductUpdateTest,
    ::testing::Values(ProductCase{"main then delta", true, true, false, {1, 2}, "2", "5", true},
                      ProductCase{"main and the delta current when asked again", true, true, true, {1}, "2", "5",
                                  false},
                      ProductCase{"main alone", true, false, false, {1}, "2", "1", false},
                      ProductCase{"delta alone", false, true, false, {2}, "1", "5", true}),
    testsupport::CaseName());

// The main package brings an update.json the new version cannot be written
// into: logged, with a line that says the version is not recorded, and the
// run goes on.
TEST_F(UpdaterFlowTest, AnUpdateJsonThatCannotTakeTheVersionIsLoggedAndTheRunGoesOn) {
  const std::string broken = "{\"updateurl\": \"" + Service().QueryUrl() + "\", \"updateravlo\": \"not an object\"}";
  MakePackage("main_2.7z", {{"ravlo.txt", "version 2"}, {"resources/cplus-module/update.json", broken}});
  WriteCatalogue({1, "", ""}, {2, "main_2.7z", ""}, {1, "", ""});
  StartUpdater();
  enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  EXPECT_TRUE(HasInOrder(LogMessages(), {"unzip update_ravlo.7z success.", "finish to upload update result.",
                                         "update config file error during updating.",
                                         "version 2 of updateravlo cannot be recorded in update.json."}));
  EXPECT_EQ(testsupport::ReadHostFile(ProductUpdateJson()), broken);
  EXPECT_EQ(testsupport::ReadHostFile(InstallDir() + "/ravlo.txt"), "version 2");
  // The delta was asked for again, by what the configuration held before.
  std::vector<Json::Value> queries = Service().Requests("query");
  ASSERT_EQ(queries.size(), 4u);
  EXPECT_EQ(queries[3]["params"]["packageName"].asString(), "ravlodelta");
}

// What the progress bar shows, noted by update.exe's main window in a build
// of the program for this test: it follows each package's band while the
// package's text is shown, never passes 99 before the run is done, and
// shows 100 on the tick after.
std::string Incompressible(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; i++) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(seed >> 16);
  }
  return bytes;
}

struct BarSample {
  std::string what;
  int value;
  std::string text;
};

class ProgressBarTest : public UpdaterFlowTest, public ::testing::WithParamInterface<ProductCase> {
 protected:
  std::vector<BarSample> Samples() const {
    std::vector<BarSample> samples;
    std::istringstream lines(testsupport::ReadHostFile(Root() + "/bar.txt"));
    std::string what, text;
    int value;
    while (lines >> what >> value && std::getline(lines, text))
      samples.push_back({what, value, text.empty() ? text : text.substr(1)});
    return samples;
  }
};

TEST_P(ProgressBarTest, FollowsTheBandsThen100) {
  const ProductCase& c = GetParam();
  enginetest::CopyHostFile(std::string(RAVLO_BUILD_DIR) + "/tests/update_observer", UpdateDir() + "/update.exe");
  ::setenv("UPDATE_OBSERVER_RECORD", (Root() + "/bar.txt").c_str(), 1);
  std::map<std::string, std::string> mainFiles = {{"main.bin", Incompressible(400000, 7)}};
  if (c.mainMakesDeltaCurrent) mainFiles["resources/cplus-module/update.json"] = UpdateJsonText("1", "1", "5");
  MakePackage("main_2.7z", mainFiles);
  MakePackage("delta_5.7z", {{"delta.bin", Incompressible(400000, 11)}});
  Service().SetSwitches(R"({"download": {"chunkBytes": 16384, "chunkDelayMs": 40}})");
  WriteCatalogue({1, "", ""}, {c.mainNewer ? 2 : 1, "main_2.7z", ""}, {c.deltaNewer ? 5 : 1, "delta_5.7z", ""});
  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");

  std::vector<BarSample> samples = Samples();
  ASSERT_GE(samples.size(), 2u);
  // The last tick shows 100 and comes after the run has returned.
  EXPECT_EQ(samples.back().what, "tick");
  EXPECT_EQ(samples.back().value, 100);
  int runEnd = -1;
  for (size_t i = 0; i < samples.size(); i++)
    if (samples[i].what == "run-end") runEnd = static_cast<int>(i);
  ASSERT_GE(runEnd, 0);
  if (c.mainMakesDeltaCurrent) {
    EXPECT_EQ(samples[runEnd].value, 99);
  }

  bool mainMoving = false, deltaMoving = false;
  int last = 0;
  for (size_t i = 0; i + 1 < samples.size(); i++) {
    const BarSample& s = samples[i];
    EXPECT_LE(s.value, 99) << i;
    EXPECT_GE(s.value, last) << "the bar went back at " << i;
    last = s.value;
    if (s.what != "tick") continue;  // the run's own 99 after a main package
    if (s.text == "ravlo 2") {
      EXPECT_LE(s.value, 90) << i;
      if (s.value > 0 && s.value < 50) mainMoving = true;
    } else if (s.text == "ravlodelta 5") {
      EXPECT_GE(s.value, c.mainNewer ? 90 : 0) << i;
      if (s.value > (c.mainNewer ? 90 : 0) && s.value < (c.mainNewer ? 95 : 50)) deltaMoving = true;
    }
  }
  // The downloads are slow enough for ticks inside their bands.
  EXPECT_EQ(mainMoving, c.mainNewer);
  EXPECT_EQ(deltaMoving, c.objects.back() == 2);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, ProgressBarTest,
    ::testing::Values(ProductCase{"main then delta", true, true, false, {1, 2}, "2", "5", true},
                      ProductCase{"main and the delta current when asked again", true, true, true, {1}, "2", "5",
                                  false},
                      ProductCase{"delta alone", false, true, false, {2}, "1", "5", true}),
    testsupport::CaseName());

// ---- a product package fails ----

struct FailureCase {
  std::string name;
  bool mainFails;  // else the delta (alone)
  std::string catalogueExtra;
  std::string switches;
  int code;
  std::string logLine;
  const wchar_t* button;  // in the failure box
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PackageFailureTest : public UpdaterFlowTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PackageFailureTest, ReportedBoxedAndNothingStamped) {
  const FailureCase& c = GetParam();
  MakePackage("pkg.7z", {{"ravlo.txt", "version 2"}});
  testsupport::WriteHostFile(Service().Dir() + "/corrupt.7z", "7z\xBC\xAF\x27\x1C broken");
  Service().SetSwitches(c.switches);
  const std::string file = c.code == 3 ? "corrupt.7z" : "pkg.7z";
  WriteCatalogue({1, "", ""}, {c.mainFails ? 2 : 1, file, c.mainFails ? c.catalogueExtra : ""},
                 {c.mainFails ? 2 : 5, file, c.mainFails ? "" : c.catalogueExtra});
  const std::string before = testsupport::ReadHostFile(ProductUpdateJson());

  StartUpdater();
  ClickInMessageBox(c.button, 2);
  if (std::wstring(c.button) == L"ButtonYes") {
    Json::Value start = enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");
    EXPECT_EQ(start["cwdWindows"].asString(), UpdateDirWindows);
  }
  EXPECT_EQ(WaitUpdaterExit(), 0u);

  std::vector<std::string> forms = StatisticsBodies();
  ASSERT_EQ(forms.size(), 1u) << "a failed main package is not followed by the delta";
  EXPECT_TRUE(StartsWith(forms[0], FormHead(c.mainFails ? 1 : 2, c.code))) << forms[0];
  std::vector<std::string> log = LogMessages();
  EXPECT_TRUE(HasInOrder(log, {c.logLine, c.mainFails ? "fail to update Ravlo main package." : "fail to update ravloDelta"}));
  EXPECT_EQ(log.back() == "OnPrepare Out.", !c.mainFails);
  EXPECT_EQ(testsupport::ReadHostFile(ProductUpdateJson()), before);
  EXPECT_EQ(testsupport::ReadHostFile(InstallDir() + "/ravlo.txt"), "version 1");
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_ravlo.7z"));
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_ravlodelta.7z"));
  if (std::wstring(c.button) != L"ButtonYes") {
    EXPECT_FALSE(fs::exists(UpdateDir() + "/launch.exe.starts"));
  }
  // "打开官网" hands the Uninstall entry's official address to the machine's browser.
  if (std::wstring(c.button) == L"ButtonNo") {
    ASSERT_TRUE(enginetest::WaitForFile(Root() + "/browser.jsonl", StartTimeoutMs));
    Json::Value opened = ReadJson(Root() + "/browser.jsonl");
    EXPECT_EQ(opened["address"], Json::Value("https://www.vantorix.example/"));
  } else {
    EXPECT_FALSE(fs::exists(Root() + "/browser.jsonl"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Packages, PackageFailureTest,
    ::testing::Values(
        FailureCase{"main damaged then retry", true, R"(, "md5": "0123456789abcdef0123456789abcdef")", "", 2,
                    "update_ravlo.7z is damaged.", L"ButtonYes"},
        FailureCase{"main cut then official site", true, "", R"({"download": {"closeAfter": 10}})", 1,
                    "fail to download update_ravlo.7z.", L"ButtonNo"},
        FailureCase{"main not unpackable then close", true, "", "", 3, "fail to unzip update_ravlo.7z.",
                    L"ButtonClose"},
        FailureCase{"delta damaged then retry", false, R"(, "md5": "0123456789abcdef0123456789abcdef")", "", 2,
                    "update_ravlodelta.7z is damaged.", L"ButtonYes"},
        FailureCase{"main more than announced then close", true, R"(, "size": 100)", "", 1,
                    "fail to download update_ravlo.7z.", L"ButtonClose"},
        FailureCase{"delta endless body then retry", false, "", R"({"download": {"endless": true}})", 1,
                    "fail to download update_ravlodelta.7z.", L"ButtonYes"}),
    testsupport::CaseName());

// ---- a click on cancel while the main package downloads ----

TEST_F(UpdaterFlowTest, CancelDuringTheMainDownloadFailsItAndEnds) {
  MakePackage("pkg.7z", {{"ravlo.txt", "version 2"}, {"big.bin", std::string(400000, 'b')}});
  // The transfer stops after its first bytes and would hang for a minute.
  Service().SetSwitches(R"({"download": {"stallAfter": 64}})");
  WriteCatalogue({1, "", ""}, {2, "pkg.7z", ""}, {2, "pkg.7z", ""});
  StartUpdater();
  ASSERT_TRUE(enginetest::WaitForFileText(Service().RecordPath(), "\"download\"", StartTimeoutMs));
  ClickInMainWindow(L"ButtonCancel");
  ClickInMessageBox(L"ButtonClose", 2);
  EXPECT_EQ(WaitUpdaterExit(), 0u);

  std::vector<std::string> forms = StatisticsBodies();
  ASSERT_EQ(forms.size(), 1u) << ::testing::PrintToString(forms) << ::testing::PrintToString(LogMessages());
  EXPECT_TRUE(StartsWith(forms[0], FormHead(1, 1))) << forms[0];
  EXPECT_TRUE(HasInOrder(LogMessages(), {"out of thread", "fail to download update_ravlo.7z.",
                                         "fail to update Ravlo main package."}));
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_ravlo.7z"));
  EXPECT_EQ(testsupport::ReadHostFile(InstallDir() + "/ravlo.txt"), "version 1");
  EXPECT_FALSE(fs::exists(UpdateDir() + "/launch.exe.starts"));
}

}  // namespace
}  // namespace updatertest
