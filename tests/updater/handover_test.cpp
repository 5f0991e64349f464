// The updater's hand-over to a new version and what can stand in its way:
// a channel.json that does not load, an update_update left from another
// version, a file of the updater's folder that cannot be replaced, and a
// code page that cannot hold the updater's path. Nothing the machine needs
// is lost, and a later run finishes what could not be done.
#include "flow_fixture.h"

#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "Constants.h"
#include "RegistryKey.h"
#include "StringConvert.h"
#include "case_name.h"
#include "log_lines.h"
#include "machine_root.h"
#include "standin_process.h"
#include "test_files.h"

namespace updatertest {
namespace {

namespace fs = std::filesystem;

const char MachineWith[] = R"({"network": true, "adapters": [{"type": 6, "mac": "00-1A-2B-3C-4D-5E"}], )";

class HandOverTest : public UpdaterFlowTest {
 protected:
  std::string UpdaterJson() const { return UpdateDir() + "/update.json"; }
  std::string ChannelJson() const { return UpdateDir() + "/channel.json"; }
  std::string Dist(const std::string& program) const { return testsupport::ReadHostFile(std::string(RAVLO_DIST_DIR) + "/" + program); }
  // The service offers updater 2: a stand-in as its update.exe.
  void ServeNewUpdater() {
    MakePackage("update_2.7z", {{"update.exe", "@standin:launch.exe"}, {"notes.txt", "updater 2"}});
    WriteCatalogue({2, "update_2.7z", ""}, {1, "", ""}, {1, "", ""});
  }
  // Waits until update.bat has deleted itself and no interpreter runs.
  void WaitForTheBatch() {
    EXPECT_TRUE(WaitForChange(WorkDir(), [&] { return !fs::exists(WorkDir() + "/update.bat"); }, 90000))
        << "update.bat stays";
    EXPECT_TRUE(WaitForChange(WorkDir(), [] { return MachineProcesses(L"cmd.exe").empty(); }, 30000));
  }
  size_t Count(const std::string& line) const {
    std::vector<std::string> log = LogMessages();
    return static_cast<size_t>(std::count(log.begin(), log.end(), line));
  }
  // Moves the installed product to "C:\Program Files (x86)\<name>" (UTF-8)
  // and points the Uninstall entry there. Its host folder.
  std::string MoveInstallFolder(const std::string& name) {
    const std::string moved = DriveC() + "/Program Files (x86)/" + name;
    if (name == "ravlo") return moved;
    fs::rename(InstallDir(), moved);
    RegistryKey key(HKEY_LOCAL_MACHINE, NULL, L"", KEY_ALL_ACCESS, false);
    EXPECT_TRUE(key.CreateKey(RegUninstallKey + RegProductKey));
    const std::wstring location = WindowsFolder(name) + L"\\";
    EXPECT_EQ(RegSetValueExW(key.GetKey(), L"InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(location.c_str()),
                             static_cast<DWORD>((location.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    return moved;
  }
  static std::wstring WindowsFolder(const std::string& name) {
    return L"C:\\Program Files (x86)\\" + Utf8ToWide(name);
  }
  // The records of a stand-in's starts (a host path).
  static size_t StartCount(const std::string& startsFile) {
    const std::string text = testsupport::ReadHostFile(startsFile);
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  }
};

// channel.json is there but cut: it is not replaced, and the updater's
// update.json, the only copy of the channel, stays.
TEST_F(HandOverTest, AChannelJsonThatDoesNotLoadKeepsTheOnlyCopyOfTheChannel) {
  const std::string cut = "{\"channel\": \"pcc";
  testsupport::WriteHostFile(UpdaterJson(), R"({"channel": "partner7", "updateupdate": {"version": "1"}})");
  testsupport::WriteHostFile(ChannelJson(), cut);
  ServeNewUpdater();
  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  WaitForTheBatch();
  EXPECT_EQ(testsupport::ReadHostFile(ChannelJson()), cut);
  ASSERT_TRUE(fs::exists(UpdaterJson())) << "the channel is lost";
  Json::Value kept = ReadJson(UpdaterJson());
  EXPECT_EQ(kept["channel"], Json::Value("partner7"));
  EXPECT_EQ(kept["updateupdate"]["version"], Json::Value("2"));
  EXPECT_TRUE(HasInOrder(LogMessages(), {"unzip update_update.7z success.", "update config file error during updating."}));
}

// An update_update of which the note does not name the version recorded as
// the updater's is removed, not handed over; the recorded one is.
struct LeftoverVersionCase {
  std::string name;
  std::string note;  // the note's text; "" none
  bool handedOver;
  std::string logLine;
};

void PrintTo(const LeftoverVersionCase& c, std::ostream* os) { *os << c.name; }

class LeftoverVersionTest : public HandOverTest, public ::testing::WithParamInterface<LeftoverVersionCase> {};

TEST_P(LeftoverVersionTest, OnlyTheRecordedVersionIsHandedOver) {
  const LeftoverVersionCase& c = GetParam();
  // Updater 3 is in place and recorded (installed since); the folder is
  // what an interrupted earlier update left.
  const std::string leftover = WorkDir() + "/update_update";
  enginetest::CopyHostFile(std::string(RAVLO_DIST_DIR) + "/launch.exe", leftover + "/update.exe");
  testsupport::WriteHostFile(leftover + "/notes.txt", "left over");
  if (!c.note.empty()) testsupport::WriteHostFile(leftover + "/update_update.note", c.note);
  testsupport::WriteHostFile(ProductUpdateJson(), UpdateJsonText("3", "1", "1"));
  WriteCatalogue({3, "", ""}, {1, "", ""}, {1, "", ""});

  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  EXPECT_TRUE(HasInOrder(LogMessages(), {c.logLine})) << testing::PrintToString(LogMessages());
  if (c.handedOver) {
    WaitForTheBatch();
    EXPECT_TRUE(testsupport::ReadHostFile(UpdateDir() + "/update.exe") == Dist("launch.exe"));
    EXPECT_EQ(testsupport::ReadHostFile(UpdateDir() + "/notes.txt"), "left over");
    EXPECT_EQ(Starts("update.exe").size(), 1u);
  } else {
    // The run goes on as usual: nothing newer, the launcher; the updater
    // in place stays.
    enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");
    EXPECT_TRUE(testsupport::ReadHostFile(UpdateDir() + "/update.exe") == Dist("update.exe"));
    EXPECT_FALSE(fs::exists(UpdateDir() + "/notes.txt"));
    EXPECT_FALSE(fs::exists(WorkDir() + "/update.bat"));
    EXPECT_EQ(ReadJson(ProductUpdateJson())["updateupdate"]["version"], Json::Value("3"));
  }
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_FALSE(fs::exists(UpdateDir() + "/update_update.note"));
}

INSTANTIATE_TEST_SUITE_P(
    Notes, LeftoverVersionTest,
    ::testing::Values(
        LeftoverVersionCase{"no note", "", false, "update_update holds version , the updater's is 3: removed."},
        LeftoverVersionCase{"an older version", R"({"version": "2"})", false,
                            "update_update holds version 2, the updater's is 3: removed."},
        LeftoverVersionCase{"another version", R"({"version": "4"})", false,
                            "update_update holds version 4, the updater's is 3: removed."},
        LeftoverVersionCase{"a note that does not load", R"({"version": "3)", false,
                            "update_update holds version , the updater's is 3: removed."},
        LeftoverVersionCase{"the recorded version", R"({"version": "3"})", true,
                            "update_update is left over, hand it over again."}),
    testsupport::CaseName());

// A file of the updater's folder cannot be replaced while update.bat runs:
// the batch stops there, keeps update_update, starts the product through
// the old launcher instead of an updater and deletes itself; the next run,
// once the file is free, hands over again and the new updater ends up
// whole.
struct BusyCase {
  std::string name;
  bool running;  // launch.exe runs (else it is read-only)
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

class BusyUpdaterFolderTest : public HandOverTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyUpdaterFolderTest, TheNextRunFinishesTheHandOver) {
  // The new updater is a real one, so that the next run can hand over; the
  // new launcher differs from the one in place.
  const std::string newLauncher = Dist("launch.exe") + "launcher 2";
  MakePackage("update_2.7z", {{"update.exe", "@standin:update.exe"},
                              {"launch.exe", newLauncher},
                              {"notes.txt", "updater 2"}});
  WriteCatalogue({2, "update_2.7z", ""}, {1, "", ""}, {1, "", ""});
  const std::wstring launcher = std::wstring(L"C:\\Program Files (x86)\\ravlo\\update\\launch.exe");
  testsupport::StandinProcess running;
  if (GetParam().running) {
    ASSERT_TRUE(running.Start(UpdateDir() + "/launch.exe", {"--stay"}, UpdateDir(), true));
  } else {
    ASSERT_TRUE(SetFileAttributesW(launcher.c_str(), FILE_ATTRIBUTE_READONLY));
  }
  const size_t startsBefore = Starts("launch.exe").size();

  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  WaitForTheBatch();
  // The product starts on this run too: the batch started the launcher from
  // the updater's folder.
  EXPECT_TRUE(WaitForChange(UpdateDir(), [&] { return Starts("launch.exe").size() == startsBefore + 1; }, 30000));
  ASSERT_FALSE(Starts("launch.exe").empty());
  EXPECT_EQ(Starts("launch.exe").back()["cwdWindows"].asString(), UpdateDirWindows);
  EXPECT_FALSE(fs::exists(UpdateDir() + "/update.exe.starts"));
  // The version is recorded, the new files are kept, no updater started.
  EXPECT_EQ(ReadJson(ProductUpdateJson())["updateupdate"]["version"], Json::Value("2"));
  EXPECT_TRUE(fs::exists(WorkDir() + "/update_update/launch.exe"));
  EXPECT_EQ(ReadJson(WorkDir() + "/update_update/update_update.note")["version"], Json::Value("2"));
  EXPECT_TRUE(testsupport::ReadHostFile(UpdateDir() + "/launch.exe") == Dist("launch.exe"));
  EXPECT_EQ(Count("OnPrepare Into."), 1u);

  // The file is free again.
  if (GetParam().running) {
    kill(running.Pid(), SIGKILL);
    running.WaitExit();
  } else {
    ASSERT_TRUE(SetFileAttributesW(launcher.c_str(), FILE_ATTRIBUTE_NORMAL));
  }
  fs::remove(UpdateDir() + "/launch.exe.starts");
  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  WaitForTheBatch();
  EXPECT_TRUE(testsupport::ReadHostFile(UpdateDir() + "/launch.exe") == newLauncher);
  EXPECT_EQ(testsupport::ReadHostFile(UpdateDir() + "/notes.txt"), "updater 2");
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_update"));
  EXPECT_FALSE(fs::exists(UpdateDir() + "/launch.exe.new"));
  EXPECT_FALSE(fs::exists(UpdateDir() + "/update_update.note"));
  // The second run handed over; the new updater, started by the batch,
  // found nothing newer and started the (new) launcher.
  EXPECT_TRUE(HasInOrder(LogMessages(), {"update_update is left over, hand it over again.", "OnPrepare Into.",
                                         "no need update Ravlo and RavloDelta, now run launch.exe"}))
      << testing::PrintToString(LogMessages());
  EXPECT_EQ(Count("OnPrepare Into."), 3u);
}

INSTANTIATE_TEST_SUITE_P(Files, BusyUpdaterFolderTest, ::testing::Values(BusyCase{"a read only launcher", false},
                                                                 BusyCase{"the launcher running", true}),
                         testsupport::CaseName());

// The install folder's name cannot be written in the OEM code page (850
// under ANSI 1252): no batch is started, update_update and the old updater
// stay, and the run says why; a later run goes on with the old updater as
// on any run; once the code page holds the name, a run hands over.
TEST_F(HandOverTest, ACodePageThatCannotHoldThePathStartsNoBatch) {
  const std::string chineseDir = DriveC() + "/Program Files (x86)/拉沃";
  const std::wstring updateDir = L"C:\\Program Files (x86)\\拉沃\\update";
  fs::rename(InstallDir(), chineseDir);
  {
    RegistryKey key(HKEY_LOCAL_MACHINE, NULL, L"", KEY_ALL_ACCESS, false);
    ASSERT_TRUE(key.CreateKey(RegUninstallKey + RegProductKey));
    const std::wstring location = L"C:\\Program Files (x86)\\拉沃\\";
    ASSERT_EQ(RegSetValueExW(key.GetKey(), L"InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(location.c_str()),
                             static_cast<DWORD>((location.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
  }
  WriteMachineJson(std::string(MachineWith) + R"("ansiCodePage": 1252})");
  ServeNewUpdater();
  const std::string notHeld = "the OEM code page cannot hold the updater's path, update_update stays.";

  for (int run = 0; run < 2; run++) {
    StartUpdaterIn(updateDir);
    EXPECT_EQ(WaitUpdaterExit(), 0u);
    EXPECT_FALSE(fs::exists(WorkDir() + "/update.bat"));
    EXPECT_TRUE(MachineProcesses(L"cmd.exe").empty());
    EXPECT_TRUE(testsupport::ReadHostFile(chineseDir + "/update/update.exe") == Dist("update.exe"));
    EXPECT_EQ(testsupport::ReadHostFile(WorkDir() + "/update_update/notes.txt"), "updater 2");
    EXPECT_EQ(Count(notHeld), static_cast<size_t>(run + 1));
    // The product still starts, with the old updater.
    const std::string starts = chineseDir + "/update/launch.exe.starts";
    EXPECT_TRUE(WaitForChange(chineseDir + "/update", [&] {
      const std::string text = testsupport::ReadHostFile(starts);
      return std::count(text.begin(), text.end(), '\n') == run + 1;
    }, 30000));
  }
  EXPECT_EQ(ReadJson(chineseDir + "/resources/cplus-module/update.json")["updateupdate"]["version"], Json::Value("2"));
  // The second run did not download again: it tried the hand-over, then
  // asked for the product's packages as any run does.
  EXPECT_EQ(Count("update_update is left over, hand it over again."), 1u);
  EXPECT_EQ(Service().Requests("download").size(), 1u);
  EXPECT_EQ(Count("no need update Ravlo and RavloDelta, now run launch.exe"), 1u);

  WriteMachineJson(std::string(MachineWith) + R"("ansiCodePage": 936})");
  StartUpdaterIn(updateDir);
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  WaitForTheBatch();
  EXPECT_TRUE(testsupport::ReadHostFile(chineseDir + "/update/update.exe") == Dist("launch.exe"));
  EXPECT_EQ(testsupport::ReadHostFile(chineseDir + "/update/notes.txt"), "updater 2");
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_update"));
}

// An install folder of `length` characters (with its backslash) below
// Program Files (x86). At 219 the library's path in the updater's folder is
// 259 characters, 263 with ".new"; at 215 that copy is 259, the longest a
// hand-over takes.
std::string DeepFolder(size_t length) {
  const size_t above = std::string("C:\\Program Files (x86)\\").size();
  return "Vantorix " + std::string(length - above - 1 - 9, 'd');
}

const char CrtLibrary[] = "api-ms-win-crt-runtime-l1-1-0.dll";

// A hand-over that works here completes on the first run: the new updater
// (a real one) is put in place whole, started by the batch, finds nothing
// newer and starts the launcher; one download in the run.
struct FirstRunCase {
  std::string name;
  std::string folder;  // the install folder below Program Files (x86), UTF-8
  int ansiCodePage;    // 0: the machine's default
  std::map<std::string, std::string> files;  // besides update.exe and notes.txt
  std::string readOnly;  // "update.json" (the product's), "update.bat" (left over) or ""
};

void PrintTo(const FirstRunCase& c, std::ostream* os) { *os << c.name; }

class FirstRunHandOverTest : public HandOverTest, public ::testing::WithParamInterface<FirstRunCase> {};

TEST_P(FirstRunHandOverTest, CompletesAndTheLauncherStarts) {
  const FirstRunCase& c = GetParam();
  const std::string install = MoveInstallFolder(c.folder);
  const std::wstring folder = WindowsFolder(c.folder);
  if (c.ansiCodePage != 0)
    WriteMachineJson(std::string(MachineWith) + "\"ansiCodePage\": " + std::to_string(c.ansiCodePage) + "}");
  std::map<std::string, std::string> files = c.files;
  files["update.exe"] = "@standin:update.exe";
  files["notes.txt"] = "updater 2";
  MakePackage("update_2.7z", files);
  WriteCatalogue({2, "update_2.7z", ""}, {1, "", ""}, {1, "", ""});
  if (c.readOnly == "update.json") {
    ASSERT_TRUE(SetFileAttributesW((folder + L"\\resources\\cplus-module\\update.json").c_str(), FILE_ATTRIBUTE_READONLY));
  } else if (c.readOnly == "update.bat") {
    testsupport::WriteHostFile(WorkDir() + "/update.bat", "echo an old batch\r\n");
    ASSERT_TRUE(SetFileAttributesW(L"C:\\Program Files (x86)\\Common Files\\ravlo\\update.bat", FILE_ATTRIBUTE_READONLY));
  }

  StartUpdaterIn(folder + L"\\update");
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  WaitForTheBatch();
  for (const auto& file : c.files)
    EXPECT_TRUE(testsupport::ReadHostFile(install + "/update/" + file.first) == file.second) << file.first;
  EXPECT_EQ(testsupport::ReadHostFile(install + "/update/notes.txt"), "updater 2");
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_update"));
  EXPECT_EQ(ReadJson(install + "/resources/cplus-module/update.json")["updateupdate"]["version"], Json::Value("2"));
  EXPECT_EQ(Service().Requests("download").size(), 1u);
  // The batch started the new updater, which started the launcher.
  Json::Value start = enginetest::StartRecord(install + "/update/launch.exe.starts");
  EXPECT_EQ(start["cwdWindows"].asString(), WideToUtf8(folder + L"\\update"));
  EXPECT_EQ(StartCount(install + "/update/launch.exe.starts"), 1u);
  EXPECT_TRUE(HasInOrder(LogMessages(), {"unzip update_update.7z success.", "OnPrepare Into.",
                                         "no need update Ravlo and RavloDelta, now run launch.exe"}))
      << testing::PrintToString(LogMessages());
}

INSTANTIATE_TEST_SUITE_P(
    Installations, FirstRunHandOverTest,
    ::testing::Values(FirstRunCase{"a new sub folder", "ravlo", 0, {{"lang/zh.json", "{\"hello\": \"你好\"}"}}, ""},
                      FirstRunCase{"a chinese install folder", "拉沃", 936, {}, ""},
                      FirstRunCase{"a percent install folder", "ravlo 100%", 0, {{"lang/zh.json", "{}"}}, ""},
                      FirstRunCase{"a read only update json", "ravlo", 0, {}, "update.json"},
                      FirstRunCase{"a read only update bat left over", "ravlo", 0, {}, "update.bat"},
                      FirstRunCase{"a library copy of 259 characters", DeepFolder(215), 0,
                                   {{CrtLibrary, std::string(4096, 'L')}}, ""},
                      // The deepest install folder that holds the product's
                      // update.json, and a new folder of 247 characters in it.
                      FirstRunCase{"a new folder of 247 characters", DeepFolder(225), 0,
                                   {{"lang/zh-Hans-CN/zh.json", "{}"}}, ""}),
    testsupport::CaseName());

// A hand-over that cannot be done here (a path of the updater's folder at
// MAX_PATH or more, a file where a folder of the new updater goes) is not
// started: no batch, update_update kept, the product started through the
// launcher on every run, and the product's packages asked for from the
// next run on.
struct NotHereCase {
  std::string name;
  std::string folder;  // the install folder below Program Files (x86)
  std::map<std::string, std::string> files;  // besides update.exe
  std::string inTheWay;                     // a file below the update folder, or ""
  std::string logLine;
};

void PrintTo(const NotHereCase& c, std::ostream* os) { *os << c.name; }

class HandOverNotHereTest : public HandOverTest, public ::testing::WithParamInterface<NotHereCase> {};

TEST_P(HandOverNotHereTest, EveryRunStartsTheLauncher) {
  const NotHereCase& c = GetParam();
  const std::string install = MoveInstallFolder(c.folder);
  if (!c.inTheWay.empty()) testsupport::WriteHostFile(install + "/update/" + c.inTheWay, "in the way");
  std::map<std::string, std::string> files = c.files;
  files["update.exe"] = "@standin:launch.exe";
  MakePackage("update_2.7z", files);
  WriteCatalogue({2, "update_2.7z", ""}, {1, "", ""}, {1, "", ""});
  const std::string starts = install + "/update/launch.exe.starts";

  for (size_t run = 1; run <= 3; run++) {
    StartUpdaterIn(WindowsFolder(c.folder) + L"\\update");
    EXPECT_EQ(WaitUpdaterExit(), 0u);
    EXPECT_TRUE(WaitForChange(install + "/update", [&] { return StartCount(starts) == run; }, 30000)) << run;
    EXPECT_FALSE(fs::exists(WorkDir() + "/update.bat"));
    EXPECT_TRUE(MachineProcesses(L"cmd.exe").empty());
    EXPECT_EQ(Count(c.logLine), run) << testing::PrintToString(LogMessages());
    size_t productQueries = 0;
    for (const Json::Value& query : Service().Requests("query"))
      productQueries += query["params"]["packageName"].asString() == "ravlo" ? 1 : 0;
    EXPECT_EQ(productQueries, run - 1);
  }
  EXPECT_TRUE(testsupport::ReadHostFile(install + "/update/update.exe") == Dist("update.exe"));
  EXPECT_TRUE(fs::exists(WorkDir() + "/update_update/update.exe"));
  EXPECT_EQ(ReadJson(install + "/resources/cplus-module/update.json")["updateupdate"]["version"], Json::Value("2"));
  EXPECT_EQ(Service().Requests("download").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, HandOverNotHereTest,
    ::testing::Values(
        NotHereCase{"a library path past max path", DeepFolder(219), {{CrtLibrary, std::string(4096, 'L')}}, "",
                    "C:\\Program Files (x86)\\" + DeepFolder(219) +
                        "\\update\\api-ms-win-crt-runtime-l1-1-0.dll.new cannot be placed (error 206), "
                        "update_update stays."},
        NotHereCase{"a file where the new sub folder goes", "ravlo", {{"lang/zh.json", "{}"}}, "lang",
                    "C:\\Program Files (x86)\\ravlo\\update\\lang\\zh.json.new cannot be placed (error 3), "
                    "update_update stays."}),
    testsupport::CaseName());

// The product's update.json never takes the updater's version (a key
// holding a NUL, which the writer would cut): no hand-over is started, for
// the new updater would be offered the same package again. update_update
// goes, the old updater stays and the product starts, on every run.
TEST_F(HandOverTest, AnUpdateJsonThatNeverTakesTheVersionStartsNoHandOver) {
  ServeNewUpdater();
  std::string text = UpdateJsonText("1", "1", "1");
  text.insert(1, "\"a\\u0000b\": 1, ");
  testsupport::WriteHostFile(ProductUpdateJson(), text);
  const std::string starts = UpdateDir() + "/launch.exe.starts";

  for (size_t run = 1; run <= 2; run++) {
    StartUpdater();
    EXPECT_EQ(WaitUpdaterExit(), 0u);
    EXPECT_TRUE(WaitForChange(UpdateDir(), [&] { return StartCount(starts) == run; }, 30000)) << run;
    EXPECT_EQ(Count("update.json does not take the updater's version 2, update_update is removed."), run);
    EXPECT_FALSE(fs::exists(WorkDir() + "/update_update"));
    EXPECT_FALSE(fs::exists(WorkDir() + "/update.bat"));
    EXPECT_TRUE(MachineProcesses(L"cmd.exe").empty());
    EXPECT_TRUE(testsupport::ReadHostFile(UpdateDir() + "/update.exe") == Dist("update.exe"));
    EXPECT_EQ(testsupport::ReadHostFile(ProductUpdateJson()), text);
  }
  EXPECT_EQ(Service().Requests("download").size(), 2u);
}

// A cause that stays (a read-only launch.exe in the updater's folder): the
// batch stops at it and starts the launcher on each of three runs; the
// fourth gives the hand-over up, removes update_update and goes on as any
// run, asking for the product's packages.
TEST_F(HandOverTest, AHandOverStartedThreeTimesIsGivenUp) {
  MakePackage("update_2.7z", {{"update.exe", "@standin:update.exe"},
                              {"launch.exe", Dist("launch.exe") + "launcher 2"},
                              {"notes.txt", "updater 2"}});
  WriteCatalogue({2, "update_2.7z", ""}, {1, "", ""}, {1, "", ""});
  ASSERT_TRUE(SetFileAttributesW(L"C:\\Program Files (x86)\\ravlo\\update\\launch.exe", FILE_ATTRIBUTE_READONLY));
  const std::string starts = UpdateDir() + "/launch.exe.starts";
  auto productQueries = [&] {
    size_t count = 0;
    for (const Json::Value& query : Service().Requests("query"))
      count += query["params"]["packageName"].asString() == "ravlo" ? 1 : 0;
    return count;
  };

  for (size_t run = 1; run <= 4; run++) {
    StartUpdater();
    EXPECT_EQ(WaitUpdaterExit(), 0u);
    WaitForTheBatch();
    EXPECT_TRUE(WaitForChange(UpdateDir(), [&] { return StartCount(starts) == run; }, 30000)) << run;
    EXPECT_EQ(productQueries(), run == 4 ? 1u : 0u) << run;
    EXPECT_EQ(fs::exists(WorkDir() + "/update_update"), run < 4) << run;
  }
  EXPECT_EQ(Count("update_update is left over, hand it over again."), 2u);
  EXPECT_EQ(Count("update_update was handed over 3 times without finishing: removed."), 1u);
  EXPECT_TRUE(HasInOrder(LogMessages(), {"update_update was handed over 3 times without finishing: removed.",
                                         "no need update Ravlo and RavloDelta, now run launch.exe"}));
  // No new updater ever ran; the old one stays with the old launcher.
  EXPECT_EQ(Count("OnPrepare Into."), 4u);
  EXPECT_TRUE(testsupport::ReadHostFile(UpdateDir() + "/launch.exe") == Dist("launch.exe"));
  EXPECT_EQ(Service().Requests("download").size(), 1u);
}

}  // namespace
}  // namespace updatertest
