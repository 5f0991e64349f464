// An update that is ended part way (a kill, as by the task manager or a
// power cut, at each of its steps) is finished by the next run: the product
// ends up byte for byte at the new version, update.json whole; and one
// updater runs at a time.
#include "flow_fixture.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "archive_maker.h"
#include "case_name.h"
#include "log_lines.h"
#include "machine_root.h"
#include "test_files.h"

namespace updatertest {
namespace {

namespace fs = std::filesystem;

// The main package: many files, so that its unpacking and moves take a
// moment, and its own update.json (which records the new main version).
std::map<std::string, std::string> MainFiles(const UpdaterFlowTest* test, const std::string& updateJson) {
  std::map<std::string, std::string> files = {{"ravlo.txt", "version 2"},
                                              {"resources/cplus-module/update.json", updateJson}};
  for (int i = 0; i < 120; i++) {
    std::string bytes(40000 + i * 97, '\0');
    unsigned seed = 7u + static_cast<unsigned>(i);
    for (char& c : bytes) {
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>(seed >> 16);
    }
    files["bin/part" + std::to_string(1000 + i) + ".dat"] = bytes;
  }
  (void)test;
  return files;
}

bool FolderHasFiles(const std::string& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return false;
  for (auto it = fs::recursive_directory_iterator(folder, error); it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (error) return false;
    if (it->is_regular_file()) return true;
  }
  return false;
}

struct KillCase {
  std::string name;
  std::string switches;  // the service during the run that is killed
  // When to kill (host state), given the test.
  bool (*when)(UpdaterFlowTest* test);
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KilledMainUpdateTest : public UpdaterFlowTest, public ::testing::WithParamInterface<KillCase> {
 public:
  using UpdaterFlowTest::InstallDir;
  using UpdaterFlowTest::WorkDir;
};

TEST_P(KilledMainUpdateTest, TheNextRunFinishesIt) {
  const KillCase& c = GetParam();
  const std::map<std::string, std::string> files = MainFiles(this, UpdateJsonText("1", "2", "1"));
  MakePackage("main_2.7z", files);
  WriteCatalogue({1, "", ""}, {2, "main_2.7z", ""}, {1, "", ""});
  Service().SetSwitches(c.switches);

  StartUpdater();
  // Looked at often, and the updater frozen the moment it is there (some
  // steps take only milliseconds).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  bool reached = false;
  while (!(reached = c.when(this)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill(static_cast<pid_t>(UpdaterProcessId()), SIGSTOP);
  ASSERT_TRUE(reached) << "the moment never came";
  KillUpdater();

  // Whatever the moment, the product is not taken as updated yet...
  Service().SetSwitches("{}");
  StartUpdater();
  enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  // ...and the next run leaves it at the new version, byte for byte.
  ExpectProductFiles(files);
  Json::Value config = ReadJson(ProductUpdateJson());
  EXPECT_EQ(config["updateravlo"]["version"], Json::Value("2"));
  EXPECT_EQ(config["updateravlodelta"]["version"], Json::Value("1"));
  EXPECT_EQ(config["updateupdate"]["version"], Json::Value("1"));
  EXPECT_EQ(config["updateurl"], Json::Value(Service().QueryUrl()));
  // Nothing is left in the work directory.
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_ravlo.7z"));
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_ravlo"));
}

INSTANTIATE_TEST_SUITE_P(
    Moments, KilledMainUpdateTest,
    ::testing::Values(
        KillCase{"during the download", R"({"download": {"stallAfter": 200000}})",
                 [](UpdaterFlowTest* t) {
                   std::error_code error;
                   const std::string package = static_cast<KilledMainUpdateTest*>(t)->WorkDir() + "/update_ravlo.7z";
                   return fs::file_size(package, error) >= 200000 && !error;
                 }},
        KillCase{"during the unpacking", "{}",
                 [](UpdaterFlowTest* t) {
                   return FolderHasFiles(static_cast<KilledMainUpdateTest*>(t)->WorkDir() + "/update_ravlo");
                 }},
        KillCase{"during the moves", "{}",
                 [](UpdaterFlowTest* t) {
                   return fs::exists(static_cast<KilledMainUpdateTest*>(t)->InstallDir() + "/bin");
                 }},
        KillCase{"after the version is recorded", "{}",
                 [](UpdaterFlowTest* t) {
                   return testsupport::ReadHostFile(static_cast<KilledMainUpdateTest*>(t)->InstallDir() +
                                                    "/ravlo.txt") == "version 2";
                 }}),
    testsupport::CaseName());

// The updater's own replacement, ended part way: the next run (the old
// updater, its version already recorded) hands update_update over again,
// and the new updater ends up in place.
struct HandOverCase {
  std::string name;
  bool killInterpreter;  // the interpreter in its wait, with the old updater
};

void PrintTo(const HandOverCase& c, std::ostream* os) { *os << c.name; }

class KilledHandOverTest : public UpdaterFlowTest, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(KilledHandOverTest, TheNextRunHandsOverAgain) {
  MakePackage("update_2.7z", {{"update.exe", "@standin:launch.exe"}, {"notes.txt", "updater 2"}});
  WriteCatalogue({2, "update_2.7z", ""}, {1, "", ""}, {1, "", ""});
  const std::string batchPath = WorkDir() + "/update.bat";
  StartUpdater();
  // The old updater is held before it ends, so that the batch waits (looked
  // at often: the batch looks for the old updater a second after it starts,
  // and the interpreter is killed before that).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::vector<DWORD> interpreters;
  while ((interpreters = BatchInterpreters(UpdaterProcessId())).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kill(static_cast<pid_t>(UpdaterProcessId()), SIGSTOP);
  ASSERT_FALSE(interpreters.empty()) << "update.bat was not started";
  if (GetParam().killInterpreter) {
    for (DWORD pid : interpreters) kill(static_cast<pid_t>(pid), SIGKILL);
  }
  KillUpdater();
  ASSERT_TRUE(fs::exists(WorkDir() + "/update_update/update.exe"));
  // The version was recorded before the batch copied anything.
  EXPECT_EQ(ReadJson(ProductUpdateJson())["updateupdate"]["version"], Json::Value("2"));

  if (GetParam().killInterpreter) {
    // Still the old updater: the next run hands over again.
    StartUpdater();
    EXPECT_EQ(WaitUpdaterExit(), 0u);
    EXPECT_TRUE(HasInOrder(LogMessages(), {"update_update is left over, hand it over again."}))
        << testing::PrintToString(LogMessages());
  }
  // The batch puts the new updater in place, starts it and removes itself;
  // no interpreter is left.
  ASSERT_TRUE(WaitForChange(WorkDir(), [&] { return !fs::exists(batchPath); }, 90000)) << "update.bat stays";
  EXPECT_TRUE(WaitForChange(WorkDir(), [&] { return MachineProcesses(L"cmd.exe").empty(); }, 30000));
  EXPECT_TRUE(testsupport::ReadHostFile(UpdateDir() + "/update.exe") ==
              testsupport::ReadHostFile(std::string(RAVLO_DIST_DIR) + "/launch.exe"));
  EXPECT_EQ(testsupport::ReadHostFile(UpdateDir() + "/notes.txt"), "updater 2");
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_update"));
  EXPECT_FALSE(fs::exists(UpdateDir() + "/update.exe.new"));
  EXPECT_EQ(Starts("update.exe").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Moments, KilledHandOverTest,
                         ::testing::Values(HandOverCase{"the old updater killed while the batch waits", false},
                                           HandOverCase{"the batch killed in its wait too", true}),
                         testsupport::CaseName());

// Two updaters started together: the second ends at once (code 0, a log
// line) without touching the first one's work, which goes on to the end.
TEST_F(UpdaterFlowTest, ASecondUpdaterEndsAtOnce) {
  // A download of a second or so: the first updater is still at it.
  MakePackage("main_2.7z", MainFiles(this, UpdateJsonText("1", "2", "1")));
  WriteCatalogue({1, "", ""}, {2, "main_2.7z", ""}, {1, "", ""});
  Service().SetSwitches(R"({"download": {"chunkBytes": 262144, "chunkDelayMs": 50}})");
  StartUpdater();
  ASSERT_TRUE(WaitForChange(WorkDir(), [&] { return fs::exists(WorkDir() + "/update_ravlo.7z"); }, 60000));

  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  info.lpFile = L"C:\\Program Files (x86)\\ravlo\\update\\update.exe";
  info.lpDirectory = L"C:\\Program Files (x86)\\ravlo\\update";
  info.nShow = SW_SHOWNORMAL;
  ASSERT_TRUE(ShellExecuteExW(&info));
  ASSERT_EQ(WaitForSingleObject(info.hProcess, 30000), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(HasInOrder(LogMessages(), {"another update.exe is running, exit."}));

  enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  EXPECT_EQ(testsupport::ReadHostFile(InstallDir() + "/ravlo.txt"), "version 2");
  EXPECT_EQ(Starts("launch.exe").size(), 1u);
  EXPECT_EQ(StatisticsBodies().size(), 1u);
  // One query for each package, all from the first updater.
  EXPECT_EQ(Service().Requests("query").size(), 4u);
}

}  // namespace
}  // namespace updatertest

namespace updatertest {
namespace {

// What a kill at a moment too short to hit leaves behind, laid out by hand
// (read-only, as a package's own read-only file would be left, or a file
// where a folder belongs): the next run finishes the work and clears the
// leftovers.
struct LeftoverCase {
  std::string name;
  bool newUpdater;  // the service has updater 2 (else the main package 2)
  std::vector<std::pair<std::string, std::string>> leftovers;  // host path below C: -> bytes
  bool readOnly = false;                                       // each leftover file read-only
  std::string listed = "";  // the hand-over's list naming the leftovers below the updater's folder, or ""
};

void PrintTo(const LeftoverCase& c, std::ostream* os) { *os << c.name; }

class LeftoverTest : public UpdaterFlowTest, public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(LeftoverTest, TheNextRunFinishesTheWork) {
  const LeftoverCase& c = GetParam();
  const std::string work = "Program Files (x86)/Common Files/ravlo/";
  const std::string update = "Program Files (x86)/ravlo/update/";
  if (c.newUpdater) {
    // Killed while update.bat copied update.exe: the folder whole, the
    // versions recorded, a cut copy beside the old program.
    enginetest::CopyHostFile(std::string(RAVLO_DIST_DIR) + "/launch.exe", DriveC() + "/" + work + "update_update/update.exe");
    testsupport::WriteHostFile(DriveC() + "/" + work + "update_update/notes.txt", "updater 2");
    testsupport::WriteHostFile(DriveC() + "/" + work + "update_update/update_update.note", "{\"version\": \"2\"}");
    testsupport::WriteHostFile(ProductUpdateJson(), UpdateJsonText("2", "1", "1"));
    WriteCatalogue({2, "", ""}, {1, "", ""}, {1, "", ""});
  } else {
    MakePackage("main_2.7z", {{"ravlo.txt", "version 2"}, {"bin/ravlo.dll", std::string(5000, 'm')}});
    WriteCatalogue({1, "", ""}, {2, "main_2.7z", ""}, {1, "", ""});
  }
  for (const auto& leftover : c.leftovers) {
    testsupport::WriteHostFile(DriveC() + "/" + leftover.first, leftover.second);
    std::wstring windowsPath = L"C:\\" + std::wstring(leftover.first.begin(), leftover.first.end());
    for (wchar_t& ch : windowsPath) {
      if (ch == L'/') ch = L'\\';
    }
    if (c.readOnly) {
      ASSERT_TRUE(SetFileAttributesW(windowsPath.c_str(), FILE_ATTRIBUTE_READONLY));
    }
  }

  if (!c.listed.empty()) testsupport::WriteHostFile(WorkDir() + "/update_update.leftovers", c.listed);

  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  if (c.newUpdater) {
    ASSERT_TRUE(WaitForChange(WorkDir(), [&] { return !fs::exists(WorkDir() + "/update.bat"); }, 90000));
    EXPECT_TRUE(testsupport::ReadHostFile(UpdateDir() + "/update.exe") ==
                testsupport::ReadHostFile(std::string(RAVLO_DIST_DIR) + "/launch.exe"));
    EXPECT_EQ(testsupport::ReadHostFile(UpdateDir() + "/notes.txt"), "updater 2");
    EXPECT_FALSE(fs::exists(WorkDir() + "/update_update"));
  } else {
    EXPECT_EQ(testsupport::ReadHostFile(InstallDir() + "/ravlo.txt"), "version 2");
    EXPECT_EQ(testsupport::ReadHostFile(InstallDir() + "/bin/ravlo.dll"), std::string(5000, 'm'));
    Json::Value config = ReadJson(ProductUpdateJson());
    EXPECT_EQ(config["updateravlo"]["version"], Json::Value("2"));
    EXPECT_EQ(config["updateurl"], Json::Value(Service().QueryUrl()));
  }
  for (const auto& leftover : c.leftovers) EXPECT_FALSE(fs::exists(DriveC() + "/" + leftover.first)) << leftover.first;
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, LeftoverTest,
    ::testing::Values(
        // The batch lists its copies before it makes them.
        LeftoverCase{"a cut copy of the new updater", true,
                     {{"Program Files (x86)/ravlo/update/update.exe.new", "cut"}}, false,
                     R"([{"path": "C:\\Program Files (x86)\\ravlo\\update\\update.exe.new",
                          "target": "C:\\Program Files (x86)\\ravlo\\update\\update.exe"}])"},
        LeftoverCase{"a cut update json beside the product's", false,
                     {{"Program Files (x86)/ravlo/resources/cplus-module/update.json.tmp", "{\"updateurl\": \"ht"}}},
        LeftoverCase{"a half unpacked main package and its package", false,
                     {{"Program Files (x86)/Common Files/ravlo/update_ravlo/ravlo.txt", "vers"},
                      {"Program Files (x86)/Common Files/ravlo/update_ravlo.7z", "7z\xBC\xAF\x27\x1C cut"}}},
        LeftoverCase{"a half unpacked updater package", false,
                     {{"Program Files (x86)/Common Files/ravlo/update_update.part/update.exe", "cut"}}},
        LeftoverCase{"a read only main package", false,
                     {{"Program Files (x86)/Common Files/ravlo/update_ravlo.7z", "7z\xBC\xAF\x27\x1C cut"}}, true},
        LeftoverCase{"a read only updater package", true,
                     {{"Program Files (x86)/Common Files/ravlo/update_update.7z", "7z\xBC\xAF\x27\x1C cut"}}, true},
        LeftoverCase{"a file named update_ravlo", false,
                     {{"Program Files (x86)/Common Files/ravlo/update_ravlo", "not a folder"}}, true},
        LeftoverCase{"a file named update_update", false,
                     {{"Program Files (x86)/Common Files/ravlo/update_update", "not a folder"}}, true},
        LeftoverCase{"a read only file in a half unpacked main package", false,
                     {{"Program Files (x86)/Common Files/ravlo/update_ravlo/ravlo.txt", "vers"}}, true},
        LeftoverCase{"a read only file in a half unpacked updater package", false,
                     {{"Program Files (x86)/Common Files/ravlo/update_update.part/update.exe", "cut"}}, true}),
    testsupport::CaseName());

}  // namespace
}  // namespace updatertest
