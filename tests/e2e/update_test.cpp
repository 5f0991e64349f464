// update.exe end to end: the real updater of an installed product, started
// as the shortcuts' launcher starts it, under a private X display against
// the service offering version 2.
#include "e2e_fixture.h"
#include "json_text.h"
#include "log_lines.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;
using namespace e2e;

namespace {

Json::Value ReadJsonFile(const std::string& path) { return JsonOf(testsupport::ReadHostFile(path), path); }

bool HasLine(const std::string& log, const std::string& message) {
  const std::vector<std::string> messages = testsupport::LogMessages(log);
  return std::find(messages.begin(), messages.end(), message) != messages.end();
}

class UpdateE2eTest : public E2eTest {
 protected:
  std::string InstallDir() const { return ProgramFiles() + "/ravlo"; }

  // The folder of the program the desktop shortcut starts: where the
  // launcher would start the updater from.
  std::string LauncherFolder() {
    const std::string link = testsupport::ReadHostFile(DriveC() + "/Users/Public/Desktop/Vantorix.lnk");
    for (const std::string& line : testsupport::Lines(link)) {
      if (line.rfind("Target=", 0) != 0) continue;
      const std::string target = line.substr(7);
      EXPECT_NE(target.find("\\update\\launch.exe"), std::string::npos) << target;
      return fs::path(HostOf(target)).parent_path().string();
    }
    ADD_FAILURE() << "the desktop shortcut has no target:\n" << link;
    return "";
  }

  // Follows the updater's window while it runs: drawn, then its bar filling.
  void WatchUpdateWindow(ProgramProcess* updater, const std::string& page) {
    XWindow window;
    ASSERT_TRUE(WaitForWindow(kUpdateTitle, kRunWaitMs, &window)) << (updater ? updater->Output() : "");
    const LayoutPositions layout(InstallDir() + "/update/skin/skin.zip", "MxUpdateWnd.xml");
    ASSERT_TRUE(layout.Loaded()) << layout.Error();
    EXPECT_EQ(window.frame.Width(), layout.Width());
    EXPECT_EQ(window.frame.Height(), layout.Height());
    ShotOfPage(&window, page + "-page");
    const Box bar = OnScreen(layout.Rect("ProgressUpdate"), window.frame);
    ExpectBarFilling(kUpdateTitle, bar, page);
  }

  // The product at version 2 with its delta, as both packages leave it.
  void ExpectVersionTwo() {
    EXPECT_EQ(testsupport::ReadHostFile(InstallDir() + "/doc/readme.txt"), "Vantorix 1.0.8\n");
    EXPECT_TRUE(fs::is_regular_file(InstallDir() + "/doc/whatsnew.txt"));
    EXPECT_EQ(testsupport::ReadHostFile(InstallDir() + "/doc/patch.txt"), "patch 2\n");
    const Json::Value config = ReadJsonFile(InstallDir() + "/resources/cplus-module/update.json");
    EXPECT_EQ(config["updateravlo"]["version"], Json::Value("108"));
    EXPECT_EQ(config["updateravlodelta"]["version"], Json::Value("2"));
    EXPECT_TRUE(fs::exists(InstallDir() + "/update/launch.exe.starts")) << "the launcher was not started";
  }
};

TEST_F(UpdateE2eTest, MainAndDeltaFromTheLauncherShortcutsFolder) {
  ASSERT_NO_FATAL_FAILURE(InstallProduct());
  UseCatalogue("update");
  Service().SetSwitches(R"({"download": {"chunkBytes": 32768, "chunkDelayMs": 100}})");
  const std::string folder = LauncherFolder();
  ASSERT_FALSE(folder.empty());

  ProgramProcess& updater = Start(folder + "/update.exe");
  ASSERT_NO_FATAL_FAILURE(WatchUpdateWindow(&updater, "update"));
  ASSERT_EQ(updater.WaitExit(kRunWaitMs), 0) << updater.Output();
  Shot("updated");
  EXPECT_FALSE(WindowShown(kUpdateTitle));

  ExpectVersionTwo();
  const std::vector<std::string> logs = Logs("Update");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(HasLine(logs[0], "unzip update_ravlo.7z success.")) << logs[0];
  EXPECT_TRUE(HasLine(logs[0], "unzip update_ravlodelta.7z success.")) << logs[0];
  EXPECT_TRUE(HasLine(logs[0], "OnPrepare Out.")) << logs[0];
  EXPECT_EQ(Service().Requests("update").size(), 2u);
}

TEST_F(UpdateE2eTest, UpdaterReplacesItselfAndTheNewOneUpdatesTheProduct) {
  ASSERT_NO_FATAL_FAILURE(InstallProduct());
  UseCatalogue("selfupdate");
  const std::string folder = LauncherFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_FALSE(fs::exists(folder + "/update_version.txt"));

  // The old updater fetches its successor, hands over to update.bat and ends
  // without showing its window.
  ProgramProcess& old = Start(folder + "/update.exe");
  ASSERT_EQ(old.WaitExit(kRunWaitMs), 0) << old.Output();
  const pid_t oldPid = old.Pid();
  // The new updater's downloads come slowly, so its bar is seen moving (the
  // batch waits a moment before it copies).
  Service().SetSwitches(R"({"download": {"chunkBytes": 32768, "chunkDelayMs": 100}})");

  // The batch copies the new files over the updater's folder and starts the
  // new update.exe there, which shows its window and updates the product.
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(folder + "/update_version.txt"); }, kRunWaitMs))
      << "the new updater's files did not arrive";
  EXPECT_EQ(testsupport::ReadHostFile(folder + "/update_version.txt"), "2.0\n");
  ASSERT_NO_FATAL_FAILURE(WatchUpdateWindow(nullptr, "new-updater"));
  std::vector<pid_t> running = MachineProcessesNamed(Root(), "update.exe");
  EXPECT_TRUE(std::find(running.begin(), running.end(), oldPid) == running.end());
  ASSERT_TRUE(WaitUntil([&] { return MachineProcessesNamed(Root(), "update.exe").empty(); }, kRunWaitMs))
      << "the new updater did not end";
  Shot("updated");

  ExpectVersionTwo();
  // The batch waits a moment after starting the new updater, then deletes itself.
  EXPECT_TRUE(WaitUntil([&] { return !fs::exists(WorkDir() + "/update.bat"); }, kRunWaitMs))
      << "update.bat is still there";
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_update"));
  // The updater's version: stamped into its own update.json, and the
  // product's says so too.
  EXPECT_EQ(ReadJsonFile(folder + "/update.json")["updateupdate"]["version"], Json::Value("2"));
  EXPECT_EQ(ReadJsonFile(InstallDir() + "/resources/cplus-module/update.json")["updateupdate"]["version"],
            Json::Value("2"));
  EXPECT_EQ(ReadJsonFile(folder + "/channel.json")["channel"].asString(), "pcclient");
  // Two runs, two logs: the old updater's and the new one's.
  const std::vector<std::string> logs = Logs("Update");
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_TRUE(HasLine(logs[0], "update.7z need to update.")) << logs[0];
  EXPECT_TRUE(HasLine(logs[1], "OnPrepare Out.")) << logs[1];
}

}  // namespace
