// The updater's own package: downloaded and unpacked into update_update,
// update.bat written, the versions stamped and the channel carried; or the
// failure notice and the product program beside the updater.
#include "flow_fixture.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "case_name.h"
#include "log_lines.h"
#include "machine_root.h"
#include "test_files.h"

namespace updatertest {
namespace {

namespace fs = std::filesystem;

const char UpdaterPackageForm[] = "macAddress=00-1A-2B-3C-4D-5E&updateObj=0&errorCode=";

// True while the process exists and has not ended (a stopped one counts,
// an ended one not yet reaped does not).
bool StillRunning(pid_t pid) {
  std::string stat = testsupport::ReadHostFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z' && stat[close + 2] != 'X';
}

class UpdaterPackageTest : public UpdaterFlowTest {
 protected:
  void ServeNewUpdater() {
    MakePackage("update_2.7z", {{"update.exe", "@standin:launch.exe"},
                                {"skin/skin.zip", "skin of the new updater"},
                                {"notes.txt", "updater 2"}});
    WriteCatalogue({2, "update_2.7z", ""}, {2, "", ""}, {2, "", ""});
  }
  std::string UpdaterJson() const { return UpdateDir() + "/update.json"; }
  std::string ChannelJson() const { return UpdateDir() + "/channel.json"; }
};

// The batch file, line for line: a wait until the old updater has ended;
// every unpacked file (in the order of the folder listing, the version note
// left out) copied beside its target, then every file it replaces copied
// beside it as a backup, a failed copy deleting the copies; then file by
// file the copy moved over its target in one rename, and only where that
// fails the old file (never update.exe) renamed away (over its backup) and
// the copy moved in,
// a failure undoing what was done in reverse (old files back, a new file
// that had none deleted) and deleting the copies; the old files deleted;
// the unpacked folder removed, the updater's drive and folder, the new
// updater started (and waited for), a wait, and itself deleted; no pause,
// which would wait for ever in its hidden console. After a failure: the
// updater's drive and folder, launch.exe started there (not waited for),
// and itself deleted.
std::string ExpectedBatch(DWORD updaterProcessId) {
  const std::string from = "\"C:\\Program Files (x86)\\Common Files\\ravlo\\update_update\\";
  const std::string to = "\"C:\\Program Files (x86)\\ravlo\\update\\";
  struct File {
    std::string name;
    bool replaces;  // an old file stands at the target
  };
  const std::vector<File> files = {{"notes.txt", false}, {"skin\\skin.zip", true}, {"update.exe", true}};
  std::string text = ":wait\r\n"
                     "ping -n 2 127.0>nul\r\n"
                     "tasklist /fi \"pid eq " + std::to_string(updaterProcessId) +
                     "\" /fi \"imagename eq update.exe\" /nh | find /i \"update.exe\">nul\r\n"
                     "if not errorlevel 1 goto wait\r\n";
  for (const File& file : files) {
    text += "copy /y " + from + file.name + "\" " + to + file.name + ".new\"\r\n"
            "if errorlevel 1 goto uncopy\r\n";
  }
  for (const File& file : files) {
    if (!file.replaces) continue;
    text += "copy /y " + to + file.name + "\" " + to + file.name + ".old\"\r\n"
            "if errorlevel 1 goto uncopy\r\n";
  }
  for (size_t i = 0; i < files.size(); i++) {
    const std::string number = std::to_string(i + 1);
    const std::string undo = "if errorlevel 1 goto undo" + number + "\r\n";
    const std::string target = to + files[i].name + "\"";
    const std::string moveIn = "move /y " + to + files[i].name + ".new\" " + target + "\r\n";
    if (!files[i].replaces || files[i].name == "update.exe") {
      text += moveIn + undo;
      continue;
    }
    text += moveIn + "if not errorlevel 1 goto in" + number + "\r\n";
    text += "move /y " + target + " " + to + files[i].name + ".old\"\r\n" + undo;
    text += moveIn + undo + ":in" + number + "\r\n";
  }
  for (const File& file : files) {
    if (file.replaces) text += "del /f /q " + to + file.name + ".old\"\r\n";
  }
  text += "rd /s /q \"C:\\Program Files (x86)\\Common Files\\ravlo\\update_update\"\r\n"
          "C:\r\n"
          "cd C:\\Program Files (x86)\\ravlo\\update\\\r\n"
          "\"C:\\Program Files (x86)\\ravlo\\update\\update.exe\"\r\n"
          "ping -n 5 127.0>nul\r\n"
          "del %0\r\n";
  for (size_t i = files.size(); i > 0; i--) {
    const File& file = files[i - 1];
    text += ":undo" + std::to_string(i) + "\r\n";
    text += file.replaces ? "move /y " + to + file.name + ".old\" " + to + file.name + "\"\r\n"
                          : "del /f /q " + to + file.name + "\"\r\n";
  }
  text += ":uncopy\r\n";
  for (const File& file : files) text += "del /f /q " + to + file.name + ".new\"\r\n";
  for (const File& file : files) {
    if (file.replaces) text += "del /f /q " + to + file.name + ".old\"\r\n";
  }
  return text +
         ":end\r\n"
         "C:\r\n"
         "cd C:\\Program Files (x86)\\ravlo\\update\\\r\n"
         "start \"\" \"C:\\Program Files (x86)\\ravlo\\update\\launch.exe\"\r\n"
         "del %0\r\n";
}

TEST_F(UpdaterPackageTest, TheBatchReplacesTheOldUpdaterOnceItHasEndedAndStartsTheNewOne) {
  ServeNewUpdater();
  StartUpdater();
  const std::string batchPath = WorkDir() + "/update.bat";
  std::string batch;
  ASSERT_TRUE(WaitForChange(
      WorkDir(),
      [&] {
        batch = testsupport::ReadHostFile(batchPath);
        return batch.size() > 8 && batch.compare(batch.size() - 8, 8, "del %0\r\n") == 0;
      },
      60000));
  // The old updater is held for a moment before it may end: the batch must
  // not copy over it meanwhile (a copy onto a running program fails).
  const DWORD oldUpdater = UpdaterProcessId();
  ASSERT_EQ(kill(static_cast<pid_t>(oldUpdater), SIGSTOP), 0);
  EXPECT_EQ(batch, ExpectedBatch(oldUpdater));
  const std::string unpacked = WorkDir() + "/update_update";
  EXPECT_EQ(testsupport::ReadHostFile(unpacked + "/notes.txt"), "updater 2");
  EXPECT_EQ(testsupport::ReadHostFile(unpacked + "/skin/skin.zip"), "skin of the new updater");
  EXPECT_EQ(ReadJson(unpacked + "/update_update.note")["version"], Json::Value("2"));
  // (On a busy machine the old updater may have ended before it was held:
  // then there is nothing to wait for.)
  if (StillRunning(static_cast<pid_t>(oldUpdater))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the moment it takes to end
    EXPECT_EQ(testsupport::ReadHostFile(UpdateDir() + "/skin/skin.zip").find("skin of the new"), std::string::npos);
  }
  ASSERT_EQ(kill(static_cast<pid_t>(oldUpdater), SIGCONT), 0);
  EXPECT_EQ(WaitUpdaterExit(), 0u);

  // The new update.exe (a stand-in here) is started from the updater folder
  // once its files are in place; then the batch removes the unpacked
  // folder's copy and itself.
  Json::Value start = enginetest::StartRecord(UpdateDir() + "/update.exe.starts");
  EXPECT_EQ(start["cwdWindows"].asString(), UpdateDirWindows);
  EXPECT_EQ(testsupport::ReadHostFile(UpdateDir() + "/notes.txt"), "updater 2");
  EXPECT_EQ(testsupport::ReadHostFile(UpdateDir() + "/skin/skin.zip"), "skin of the new updater");
  EXPECT_TRUE(testsupport::ReadHostFile(UpdateDir() + "/update.exe") ==
              testsupport::ReadHostFile(std::string(RAVLO_DIST_DIR) + "/launch.exe"));
  EXPECT_FALSE(fs::exists(unpacked));
  EXPECT_FALSE(fs::exists(UpdateDir() + "/update_update.note"));
  for (const char* side : {"notes.txt.new", "update.exe.new", "update.exe.old", "skin/skin.zip.old"})
    EXPECT_FALSE(fs::exists(UpdateDir() + "/" + side)) << side;
  EXPECT_TRUE(WaitForChange(WorkDir(), [&] { return !fs::exists(batchPath); }, 60000)) << "update.bat stays";
  // The interpreter has ended too: nothing keeps the updater's folder.
  EXPECT_TRUE(WaitForChange(WorkDir(), [] { return MachineProcesses(L"cmd.exe").empty(); }, 30000));
  // Its last line, del %0, leaves the interpreter no next line to read, as on Windows.
  EXPECT_EQ(testsupport::ReadHostFile(Root() + "/batch.log"),
            "C:\\Program Files (x86)\\Common Files\\ravlo\\update.bat: The batch file cannot be found.\n");

  EXPECT_TRUE(HasInOrder(LogMessages(), {"OnPrepare Into.", "update.7z need to update.",
                                         "download update_update.7z success.", "unzip update_update.7z success.",
                                         "start to upload update result.", "finish to upload update result."}));
  std::vector<std::string> forms = StatisticsBodies();
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].rfind(std::string(UpdaterPackageForm) + "0&errorMsg=更新成功&", 0), 0u) << forms[0];
  // Only the updater package was asked for.
  EXPECT_EQ(Service().Requests("query").size(), 1u);
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_update.7z"));

  // The new version, as a string, in both update.json files.
  Json::Value product = ReadJson(ProductUpdateJson());
  EXPECT_EQ(product["updateupdate"]["version"], Json::Value("2"));
  EXPECT_EQ(product["updateupdate"]["packagename"], Json::Value("update"));
  EXPECT_EQ(product["updateravlo"]["version"], Json::Value("1"));
  EXPECT_EQ(ReadJson(UpdaterJson())["updateupdate"]["version"], Json::Value("2"));
  EXPECT_EQ(ReadJson(ChannelJson())["channel"], Json::Value("pcclient"));

  // Nothing of the product was started or updated.
  EXPECT_FALSE(fs::exists(UpdateDir() + "/launch.exe.starts"));
  EXPECT_EQ(testsupport::ReadHostFile(InstallDir() + "/ravlo.txt"), "version 1");
}

// The channel of the updater's own update.json.
struct ChannelCase {
  std::string name;
  std::string updaterJson;  // "" none, "@dir" a folder in its place
  std::string channelJson;  // "" none
  std::string channelAfter;
  std::string partnerAfter;  // "" when the member is not expected
  bool updaterJsonRemoved;
};

void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.name; }

class ChannelTest : public UpdaterPackageTest, public ::testing::WithParamInterface<ChannelCase> {};

TEST_P(ChannelTest, CarriedIntoChannelJson) {
  const ChannelCase& c = GetParam();
  fs::remove(ChannelJson());
  if (c.updaterJson == "@dir")
    fs::create_directories(UpdaterJson());
  else if (!c.updaterJson.empty())
    testsupport::WriteHostFile(UpdaterJson(), c.updaterJson);
  if (!c.channelJson.empty()) testsupport::WriteHostFile(ChannelJson(), c.channelJson);
  ServeNewUpdater();
  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);

  Json::Value channel = ReadJson(ChannelJson());
  EXPECT_EQ(channel["channel"], Json::Value(c.channelAfter));
  if (c.partnerAfter.empty()) {
    EXPECT_FALSE(channel.isMember("partner"));
  } else {
    EXPECT_EQ(channel["partner"], Json::Value(c.partnerAfter));
  }
  if (c.updaterJson != "@dir") {
    EXPECT_EQ(!fs::exists(UpdaterJson()), c.updaterJsonRemoved);
  }
  EXPECT_EQ(ReadJson(ProductUpdateJson())["updateupdate"]["version"], Json::Value("2"));
}

INSTANTIATE_TEST_SUITE_P(
    Installations, ChannelTest,
    ::testing::Values(
        ChannelCase{"channel of the updater's update json carried", R"({"channel": "partner7", "updateupdate": {"version": "1"}})",
                    R"({"channel": "pcclient", "partner": "x"})", "partner7", "x", true},
        ChannelCase{"updater's update json without channel", R"({"updateupdate": {"version": "1"}})",
                    R"({"channel": "store", "partner": "y"})", "store", "y", false},
        ChannelCase{"no updater's update json", "", R"({"channel": "store"})", "store", "", false},
        ChannelCase{"neither file can be had", "@dir", "", "pcclient", "", false}),
    testsupport::CaseName());

// The updater's own update.json cannot take the new version: the error is
// logged, channel.json is left alone, the product's update.json still
// records the version (the next updater reads it there) and the batch runs.
TEST_F(UpdaterPackageTest, AnErrorInTheUpdatersOwnJsonStillRecordsTheVersionAndRunsTheBatch) {
  testsupport::WriteHostFile(UpdaterJson(), R"({"channel": "partner7", "updateupdate": "one"})");
  ServeNewUpdater();
  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  Json::Value start = enginetest::StartRecord(UpdateDir() + "/update.exe.starts");
  EXPECT_EQ(start["cwdWindows"].asString(), UpdateDirWindows);
  EXPECT_TRUE(HasInOrder(LogMessages(), {"unzip update_update.7z success.", "finish to upload update result.",
                                         "update config file error during updating."}));
  EXPECT_EQ(ReadJson(ProductUpdateJson())["updateupdate"]["version"], Json::Value("2"));
  EXPECT_EQ(ReadJson(ChannelJson())["channel"], Json::Value("pcclient"));
  EXPECT_EQ(ReadJson(UpdaterJson())["updateupdate"], Json::Value("one"));
}

// The updater package fails: a notice, then the product program beside the
// updater when there is one.
struct UpdaterFailureCase {
  std::string name;
  std::string catalogueExtra;
  std::string switches;
  int code;
  std::string logLine;
  bool productBeside;
};

void PrintTo(const UpdaterFailureCase& c, std::ostream* os) { *os << c.name; }

class UpdaterFailureTest : public UpdaterPackageTest, public ::testing::WithParamInterface<UpdaterFailureCase> {};

TEST_P(UpdaterFailureTest, NoticeThenTheProductProgramBesideTheUpdater) {
  const UpdaterFailureCase& c = GetParam();
  if (c.productBeside) enginetest::CopyHostFile(std::string(RAVLO_DIST_DIR) + "/ravlo.exe", UpdateDir() + "/ravlo.exe");
  MakePackage("update_2.7z", {{"update.exe", "@standin:launch.exe"}});
  testsupport::WriteHostFile(Service().Dir() + "/corrupt.7z", "7z\xBC\xAF\x27\x1C broken");
  Service().SetSwitches(c.switches);
  WriteCatalogue({2, c.code == 3 ? "corrupt.7z" : "update_2.7z", c.catalogueExtra}, {2, "", ""}, {2, "", ""});
  const std::string before = testsupport::ReadHostFile(ProductUpdateJson());
  StartUpdater();
  ClickInMessageBox(L"ButtonYes", 1);
  if (c.productBeside) {
    Json::Value start = enginetest::StartRecord(UpdateDir() + "/ravlo.exe.starts");
    EXPECT_EQ(start["cwdWindows"].asString(), UpdateDirWindows);
  }
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  EXPECT_TRUE(HasInOrder(LogMessages(), {c.logLine, "finish to upload update result.", "fail to update update.7z"}));
  std::vector<std::string> forms = StatisticsBodies();
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].rfind(std::string(UpdaterPackageForm) + std::to_string(c.code) + "&", 0), 0u) << forms[0];
  EXPECT_EQ(testsupport::ReadHostFile(ProductUpdateJson()), before);
  EXPECT_FALSE(fs::exists(WorkDir() + "/update.bat"));
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_update.7z"));
  EXPECT_FALSE(fs::exists(UpdateDir() + "/launch.exe.starts"));
}

INSTANTIATE_TEST_SUITE_P(
    Packages, UpdaterFailureTest,
    ::testing::Values(UpdaterFailureCase{"damaged with the product beside", R"(, "md5": "00000000000000000000000000000000")",
                                         "", 2, "the update_update.7z is damaged.", true},
                      UpdaterFailureCase{"error status", "", R"({"download": {"status": 503}})", 1,
                                         "fail to download update_update.7z.", false},
                      UpdaterFailureCase{"not unpackable", "", "", 3, "fail to unzip update_update.7z.", false},
                      UpdaterFailureCase{"more than announced", R"(, "size": 100)", "", 1,
                                         "fail to download update_update.7z.", false},
                      UpdaterFailureCase{"endless body", "", R"({"download": {"endless": true}})", 1,
                                         "fail to download update_update.7z.", false}),
    testsupport::CaseName());

}  // namespace
}  // namespace updatertest
