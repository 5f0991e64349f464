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

}  // namespace
}  // namespace updatertest
