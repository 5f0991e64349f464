// The updater's hand-over cut short, and the room it asks for.
//
// update.bat as the real updater writes it is stopped in its wait, and its
// lines after the wait are run up to each line of the copies, the backups,
// the moves and what follows them, as a kill or a power cut there would
// leave the folder: update.exe is always there whole, old or new, and the
// next starts of update.exe finish the hand-over and leave nothing beside
// the updater's files.
//
// With the work folder and the updater on one small drive, the room check
// counts what the run writes there besides the new files and the backups.
#include "flow_fixture.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "case_name.h"
#include "machine_root.h"
#include "run_program.h"
#include "small_drive.h"
#include "test_files.h"

namespace updatertest {
namespace {

namespace fs = std::filesystem;

std::string DistFile(const std::string& program) {
  return testsupport::ReadHostFile(std::string(RAVLO_DIST_DIR) + "/" + program);
}

size_t StartCount(const std::string& startsFile) {
  const std::string text = testsupport::ReadHostFile(startsFile);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The files of an updater folder by relative path, without the ones every
// run rewrites (update.json, channel.json) and the stand-ins' records.
std::map<std::string, std::string> FolderFiles(const std::string& hostDir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(hostDir)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (name == "update.json" || name == "channel.json" ||
        (name.size() > 7 && name.compare(name.size() - 7, 7, ".starts") == 0)) {
      continue;
    }
    files[fs::relative(entry.path(), hostDir).string()] = testsupport::ReadHostFile(entry.path().string());
  }
  return files;
}

// The folder holds exactly these files; names are reported, not bytes
// (update.exe is some 50 MB).
void ExpectFolder(const std::string& hostDir, const std::map<std::string, std::string>& expected,
                  const std::string& when) {
  ExpectSameFiles(FolderFiles(hostDir), expected, when);
}

std::map<std::string, std::string> Overlaid(std::map<std::string, std::string> files,
                                            const std::map<std::string, std::string>& package) {
  for (const auto& file : package) files[file.first] = file.second;
  return files;
}

// The lines of a batch, each with its CR LF.
std::vector<std::string> BatchLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    const size_t end = text.find("\r\n", at);
    const size_t next = end == std::string::npos ? text.size() : end + 2;
    lines.push_back(text.substr(at, next - at));
    at = next;
  }
  return lines;
}

bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// ---------------------------------------------------------------------------
// The batch cut after each line.

const char UpdaterFolder[] = "C:\\Program Files (x86)\\ravlo\\update\\";
const char UnpackedFolder[] = "C:\\Program Files (x86)\\Common Files\\ravlo\\update_update\\";

// The lines of update.bat after its wait, up to its removal of
// update_update, for the package below (five files, three of which replace
// one): each file's copy (two lines), each old file's backup (two), each
// file's move (seven for one that replaces a file, two for a new one and
// for update.exe, which is never renamed away), the backups' deletes.
struct Section {
  const char* name;
  size_t lines;
  // Whether a line belongs to it.
  bool (*holds)(const std::string& line);
};

const Section Sections[] = {
    {"copies", 10,
     [](const std::string& line) {
       return StartsWith(line, std::string("copy /y \"") + UnpackedFolder) || line == "if errorlevel 1 goto uncopy\r\n";
     }},
    {"backups", 6,
     [](const std::string& line) {
       return StartsWith(line, std::string("copy /y \"") + UpdaterFolder) || line == "if errorlevel 1 goto uncopy\r\n";
     }},
    {"moves", 20,
     [](const std::string& line) {
       return StartsWith(line, "move /y \"") || StartsWith(line, "if errorlevel 1 goto undo") ||
              StartsWith(line, "if not errorlevel 1 goto in") || StartsWith(line, ":in");
     }},
    {"deletes", 3, [](const std::string& line) { return StartsWith(line, "del /f /q \""); }},
    {"removal", 1, [](const std::string& line) { return StartsWith(line, "rd /s /q \""); }},
};

struct CutCase {
  std::string name;
  size_t lines;  // run of the batch's lines after its wait
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

std::vector<CutCase> CutCases() {
  std::vector<CutCase> cases;
  size_t lines = 0;
  for (const Section& section : Sections) {
    for (size_t i = 1; i <= section.lines; i++) {
      lines++;
      cases.push_back({std::string(section.name) + (i < 10 ? "_0" : "_") + std::to_string(i), lines});
    }
  }
  return cases;
}

class HandOverCutTest : public UpdaterFlowTest, public ::testing::WithParamInterface<CutCase> {
 protected:
  // The new updater: the real one (a marker after its end, so that it
  // differs from the one in place), a launcher and an uninstaller that
  // replace theirs, a new file and a new file in a new folder; update.exe
  // is not the last in the batch's order.
  std::map<std::string, std::string> Package() const {
    return {{"update.exe", DistFile("update.exe") + "updater 2"},
            {"launch.exe", DistFile("launch.exe") + "launcher 2"},
            {"unins.exe", DistFile("unins.exe") + "uninstaller 2"},
            {"notes.txt", "updater 2"},
            {"voices/zh.pak", std::string(6000, 'v')}};
  }
  // Packed without compression: the real updater is large.
  void MakeStoredPackage(const std::string& name, const std::map<std::string, std::string>& files) {
    const std::string content = Root() + "/package";
    for (const auto& file : files) {
      const std::string path = content + "/" + file.first;
      // Programs without an execute bit, as a package made on Windows holds
      // them: they run all the same.
      testsupport::WriteHostFile(path, file.second);
    }
    std::string output;
    ASSERT_EQ(testsupport::RunProgram({"/usr/bin/7zz", "a", "-t7z", "-mx=0", Service().Dir() + "/" + name,
                                       content + "/."},
                                      &output, 120000, true),
              0)
        << output;
    fs::remove_all(content);
  }
  // Lets the old updater run until it has started update.bat, then ends
  // the batch in its wait (its first second) and the updater: everything
  // is written and listed, nothing is copied yet. The batch's text.
  std::string StopTheBatchInItsWait() {
    StartUpdater();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    std::vector<DWORD> interpreters;
    while ((interpreters = BatchInterpreters(UpdaterProcessId())).empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    kill(static_cast<pid_t>(UpdaterProcessId()), SIGSTOP);
    for (DWORD pid : interpreters) kill(static_cast<pid_t>(pid), SIGKILL);
    KillUpdater();
    EXPECT_FALSE(interpreters.empty()) << "update.bat was not started";
    EXPECT_TRUE(WaitForChange(WorkDir(), [] { return MachineProcesses(L"cmd.exe").empty(); }, 30000));
    return testsupport::ReadHostFile(WorkDir() + "/update.bat");
  }
  // Runs the text with the machine's interpreter, from a file outside the
  // machine's drives.
  std::string RunBatch(const std::string& text) {
    const std::string host = Root() + "/cut.bat";
    testsupport::WriteHostFile(host, text);
    std::string windows = "Z:" + host;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    std::string output;
    testsupport::RunProgram({std::string(RAVLO_BUILD_DIR) + "/bin/cmd.exe", "/c", windows}, &output, 60000, true);
    return output;
  }
  // Starts update.exe from the updater's folder and waits for it, for a
  // batch it starts and for the launcher, which every run ends with.
  void RunUpdater(size_t run) {
    StartUpdater();
    EXPECT_EQ(WaitUpdaterExit(), 0u) << "run " << run;
    const std::string starts = UpdateDir() + "/launch.exe.starts";
    EXPECT_TRUE(WaitForChange(
        WorkDir(), [&] { return StartCount(starts) >= run && MachineProcesses(L"cmd.exe").empty(); }, 90000))
        << "run " << run << ": the launcher did not start, or a batch stays";
    EXPECT_EQ(StartCount(starts), run);
  }
};

TEST_P(HandOverCutTest, TheNextStartsFinishTheHandOver) {
  const CutCase& c = GetParam();
  const std::map<std::string, std::string> package = Package();
  MakeStoredPackage("update_2.7z", package);
  WriteCatalogue({2, "update_2.7z", ""}, {1, "", ""}, {1, "", ""});
  const std::map<std::string, std::string> before = FolderFiles(UpdateDir());
  const std::map<std::string, std::string> after = Overlaid(before, package);

  const std::vector<std::string> batch = BatchLines(StopTheBatchInItsWait());
  ASSERT_TRUE(fs::exists(WorkDir() + "/update_update.leftovers"));
  ExpectFolder(UpdateDir(), before, "with the batch stopped in its wait");
  // The wait, then the sections of the table, then the start of the new
  // updater.
  ASSERT_GT(batch.size(), 4u);
  ASSERT_EQ(batch[0], ":wait\r\n");
  ASSERT_TRUE(StartsWith(batch[3], "if not errorlevel 1 goto wait")) << batch[3];
  size_t at = 4;
  for (const Section& section : Sections) {
    for (size_t i = 0; i < section.lines; i++, at++) {
      ASSERT_LT(at, batch.size());
      ASSERT_TRUE(section.holds(batch[at])) << "line " << at - 3 << " is not one of the " << section.name << ": "
                                            << batch[at];
    }
  }
  ASSERT_LT(at, batch.size());
  ASSERT_EQ(batch[at], "C:\r\n");

  std::string cut;
  for (size_t i = 4; i < 4 + c.lines; i++) cut += batch[i];
  const std::string output = RunBatch(cut);
  SCOPED_TRACE("cut after: " + batch[3 + c.lines] + "interpreter: " + output);

  // Every file in place whole, old or new; update.exe never missing.
  const std::map<std::string, std::string> cutFolder = FolderFiles(UpdateDir());
  for (const auto& file : package) {
    const auto found = cutFolder.find(file.first);
    const auto old = before.find(file.first);
    if (found == cutFolder.end()) {
      EXPECT_TRUE(old == before.end()) << file.first << " is missing after the cut";
    } else {
      EXPECT_TRUE(found->second == file.second || (old != before.end() && found->second == old->second))
          << file.first << " is neither the old nor the new file after the cut";
    }
  }
  ASSERT_TRUE(fs::exists(UpdateDir() + "/update.exe"));

  // The next start finishes it (at most two starts).
  RunUpdater(1);
  if (fs::exists(WorkDir() + "/update_update")) RunUpdater(2);
  ExpectFolder(UpdateDir(), after, "after the next start");
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_update"));
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_update.leftovers"));
  EXPECT_FALSE(fs::exists(WorkDir() + "/update.bat"));
  EXPECT_EQ(ReadJson(ProductUpdateJson())["updateupdate"]["version"], Json::Value("2"));
  EXPECT_EQ(Service().Requests("download").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Lines, HandOverCutTest, ::testing::ValuesIn(CutCases()), testsupport::CaseName());

// ---------------------------------------------------------------------------
// The room check with the work folder on the updater's drive.

struct RoomCase {
  std::string name;
  bool downloaded;  // the package is downloaded on that run (else update_update is left over)
  uint64_t margin;  // free beyond the new files and the backups
  bool thenNamedRoom;  // the next run has just the room the line named (else ample room)
};

void PrintTo(const RoomCase& c, std::ostream* os) { *os << c.name; }

// C: a small drive that holds the product, its updater and the work folder.
class OneDriveRoomTest : public UpdaterFlowTest, public ::testing::WithParamInterface<RoomCase> {
 protected:
  void SetUp() override {
    UpdaterFlowTest::SetUp();
    if (HasFatalFailure()) return;
    // What the machine has on C: goes onto the small drive.
    const std::string laid = Root() + "/drive_c.laid";
    fs::rename(DriveC(), laid);
    drive_.reset(new testsupport::SmallDrive(Root(), 'c', 160u << 20));
    if (!drive_->Mounted()) {
      drive_.reset();
      fs::remove_all(DriveC());
      fs::rename(laid, DriveC());
      GTEST_SKIP() << "C: cannot be a small drive here";
    }
    fs::copy(laid, DriveC(), fs::copy_options::recursive);
    fs::remove_all(laid);
    before_ = FolderFiles(UpdateDir());
  }
  void TearDown() override {
    drive_.reset();
    UpdaterFlowTest::TearDown();
  }
  // The new updater (a stand-in as its update.exe), which replaces the
  // largest file in place, the real updater.
  std::map<std::string, std::string> Package() const {
    return {{"update.exe", DistFile("launch.exe")},
            {"notes.txt", "updater 2"},
            {"voices/zh.pak", testsupport::UnshrinkableBytes(300000, 5)}};
  }
  static uint64_t Clusters(uint64_t bytes) { return (bytes + 4095) / 4096 * 4096; }
  // What the new files and the backups of the files they replace take.
  uint64_t Needed() const {
    uint64_t needed = 0;
    for (const auto& file : Package()) {
      needed += Clusters(file.second.size());
      const auto old = before_.find(file.first);
      if (old != before_.end()) needed += Clusters(old->second.size());
    }
    return needed;
  }
  // What update_update takes with its note.
  uint64_t Unpacked() const {
    uint64_t unpacked = 4096;
    for (const auto& file : Package()) unpacked += Clusters(file.second.size());
    return unpacked;
  }
  // The numbers of a line saying that the hand-over does not fit.
  static bool NoRoomLine(const std::string& line, uint64_t* free, uint64_t* needs) {
    unsigned long long has = 0, wants = 0;
    char rest[64] = {0};
    if (sscanf(line.c_str(), "the updater's drive has %llu bytes free, the new updater needs %llu%63[^\n]", &has,
               &wants, rest) != 3 ||
        std::string(rest) != ": update_update stays.") {
      return false;
    }
    *free = has;
    *needs = wants;
    return true;
  }

  std::unique_ptr<testsupport::SmallDrive> drive_;
  std::map<std::string, std::string> before_;
};

// Too little room once what the run writes on that drive is counted: the
// batch, the list of names, the note rewritten and the log. No batch is
// written or started, the hand-over is not counted, the old updater stays
// whole and the product starts. With room, also with just the room the
// line named, the next run hands over.
TEST_P(OneDriveRoomTest, WhatTheRunWritesThereIsCounted) {
  const RoomCase& c = GetParam();
  const std::map<std::string, std::string> package = Package();
  const std::string unpacked = WorkDir() + "/update_update";
  if (c.downloaded) {
    std::map<std::string, std::string> sources = package;
    sources["update.exe"] = "@standin:launch.exe";
    MakePackage("update_2.7z", sources);
    WriteCatalogue({2, "update_2.7z", ""}, {1, "", ""}, {1, "", ""});
    // The run unpacks the package there before the check.
    drive_->FillLeaving(Needed() + c.margin + Unpacked());
  } else {
    for (const auto& file : package) testsupport::WriteHostFile(unpacked + "/" + file.first, file.second);
    enginetest::CopyHostFile(std::string(RAVLO_DIST_DIR) + "/launch.exe", unpacked + "/update.exe");
    testsupport::WriteHostFile(unpacked + "/update_update.note", "{\"version\": \"2\"}");
    testsupport::WriteHostFile(ProductUpdateJson(), UpdateJsonText("2", "1", "1"));
    WriteCatalogue({2, "", ""}, {1, "", ""}, {1, "", ""});
    drive_->FillLeaving(Needed() + c.margin);
  }
  ASSERT_LE(drive_->FreeBytes(), Needed() + c.margin + (c.downloaded ? Unpacked() : 0));

  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  const std::string launches = UpdateDir() + "/launch.exe.starts";
  EXPECT_TRUE(WaitForChange(UpdateDir(), [&] { return StartCount(launches) == 1; }, 30000)) << "no launcher";
  EXPECT_FALSE(fs::exists(WorkDir() + "/update.bat"));
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_update.leftovers"));
  EXPECT_TRUE(MachineProcesses(L"cmd.exe").empty());
  ExpectFolder(UpdateDir(), before_, "with too little room");
  ASSERT_TRUE(fs::exists(unpacked + "/update_update.note"));
  EXPECT_FALSE(ReadJson(unpacked + "/update_update.note").isMember("handOvers"));
  EXPECT_EQ(ReadJson(ProductUpdateJson())["updateupdate"]["version"], Json::Value("2"));
  size_t said = 0;
  uint64_t named = 0;
  for (const std::string& line : LogMessages()) {
    uint64_t free = 0, needs = 0;
    if (!NoRoomLine(line, &free, &needs)) continue;
    said++;
    named = needs;
    EXPECT_LE(free, Needed() + c.margin) << line;
    // The copies and backups, and at least a cluster each for the batch,
    // the list, the note and the log.
    EXPECT_GE(needs, Needed() + 4 * 4096) << line;
    EXPECT_LE(needs, Needed() + (64u << 10)) << line;
  }
  EXPECT_EQ(said, 1u) << testing::PrintToString(LogMessages());

  // Room again: ample, or what the line named and a cluster for the log
  // the next run writes before its check.
  drive_->RemoveFiller();
  if (c.thenNamedRoom) drive_->FillLeaving(named + 4096);
  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  EXPECT_TRUE(WaitForChange(WorkDir(), [&] { return !fs::exists(WorkDir() + "/update.bat"); }, 90000))
      << "update.bat stays";
  EXPECT_TRUE(WaitForChange(WorkDir(), [] { return MachineProcesses(L"cmd.exe").empty(); }, 30000));
  EXPECT_EQ(StartCount(UpdateDir() + "/update.exe.starts"), 1u);
  ExpectFolder(UpdateDir(), Overlaid(before_, package), "with room");
  EXPECT_FALSE(fs::exists(unpacked));
  EXPECT_EQ(Service().Requests("download").size(), c.downloaded ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Margins, OneDriveRoomTest,
                         ::testing::Values(RoomCase{"left over and 8 KiB", false, 8u << 10, false},
                                           RoomCase{"left over and 16 KiB", false, 16u << 10, false},
                                           RoomCase{"downloaded and 8 KiB", true, 8u << 10, false},
                                           RoomCase{"downloaded and 16 KiB", true, 16u << 10, false},
                                           RoomCase{"then the room it names", true, 16u << 10, true}),
                         testsupport::CaseName());

}  // namespace
}  // namespace updatertest
