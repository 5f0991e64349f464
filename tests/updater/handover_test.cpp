// The updater's hand-over to a new version and what can stand in its way:
// a channel.json that does not load, an update_update left from another
// version or with a damaged count, a file of the updater's folder that is
// read-only, runs or cannot be renamed, a drive without room, and a code
// page that cannot hold the updater's path. Nothing the machine needs is
// lost, the updater's folder is wholly old or wholly new after every run,
// and a later run finishes what could not be done and removes what was
// left beside the updater's files.
#include "flow_fixture.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/mount.h>

#include <algorithm>
#include <filesystem>

#include "Constants.h"
#include "RegistryKey.h"
#include "StringConvert.h"
#include "case_name.h"
#include "log_lines.h"
#include "machine_root.h"
#include "small_drive.h"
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
  // The files of an updater folder (relative path -> bytes), without the
  // ones a run rewrites (update.json, channel.json) and the stand-ins'
  // start records.
  static std::map<std::string, std::string> UpdaterFolderFiles(const std::string& hostDir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(hostDir)) {
      if (!entry.is_regular_file()) continue;
      const std::string relative = fs::relative(entry.path(), hostDir).string();
      const std::string name = entry.path().filename().string();
      if (name == "update.json" || name == "channel.json" ||
          (name.size() > 7 && name.compare(name.size() - 7, 7, ".starts") == 0)) {
        continue;
      }
      files[relative] = testsupport::ReadHostFile(entry.path().string());
    }
    return files;
  }
  // The folder `before` with the files of an updater package over it.
  std::map<std::string, std::string> Overlaid(std::map<std::string, std::string> before,
                                              const std::map<std::string, std::string>& package) const {
    const std::string standin = "@standin:";
    for (const auto& file : package) {
      before[file.first] = file.second.rfind(standin, 0) == 0 ? Dist(file.second.substr(standin.size())) : file.second;
    }
    return before;
  }
  // The updater folder holds exactly these files (names reported, not bytes).
  static void ExpectFolder(const std::string& hostDir, const std::map<std::string, std::string>& expected,
                           const std::string& when) {
    ExpectSameFiles(UpdaterFolderFiles(hostDir), expected, when);
  }
  size_t ProductQueries() {
    size_t count = 0;
    for (const Json::Value& query : Service().Requests("query"))
      count += query["params"]["packageName"].asString() == "ravlo" ? 1 : 0;
    return count;
  }
  std::string LeftoversList() const { return WorkDir() + "/update_update.leftovers"; }
};

// A file of the updater's folder that cannot be renamed, as Windows refuses
// for one that another process holds open without delete sharing: here the
// file is made a mount point of itself, which rename(2) refuses. Released
// when the object goes (the machine root's TearDown unmounts what is left).
class UnrenamableFile {
 public:
  explicit UnrenamableFile(const std::string& hostPath) : path_(hostPath) {
    mounted_ = ::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) == 0;
    if (!mounted_) reason_ = "a file cannot be bound over itself here (" + std::string(strerror(errno)) + ")";
  }
  ~UnrenamableFile() { Release(); }
  UnrenamableFile(const UnrenamableFile&) = delete;
  UnrenamableFile& operator=(const UnrenamableFile&) = delete;
  bool Held() const { return mounted_; }
  const std::string& Reason() const { return reason_; }
  void Release() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    mounted_ = false;
  }

 private:
  std::string path_;
  std::string reason_;
  bool mounted_ = false;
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

// A file of the updater's folder that is read-only, or a program of it that
// runs (Windows replaces neither, but lets both be renamed): the hand-over
// completes on the first run. The old program that still runs stays beside
// the new one, listed, until a later run removes it once it has ended.
struct BusyCase {
  std::string name;
  std::string file;  // below the update folder
  bool running;      // the file runs (else it is read-only)
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << c.name; }

class BusyUpdaterFolderTest : public HandOverTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyUpdaterFolderTest, TheHandOverCompletesOnTheFirstRun) {
  const BusyCase& c = GetParam();
  // The new updater is a real one; its launcher and uninstaller differ from
  // the ones in place.
  const std::map<std::string, std::string> package = {{"update.exe", "@standin:update.exe"},
                                                      {"launch.exe", Dist("launch.exe") + "launcher 2"},
                                                      {"unins.exe", Dist("unins.exe") + "uninstaller 2"},
                                                      {"notes.txt", "updater 2"}};
  MakePackage("update_2.7z", package);
  WriteCatalogue({2, "update_2.7z", ""}, {1, "", ""}, {1, "", ""});
  const std::map<std::string, std::string> before = UpdaterFolderFiles(UpdateDir());
  const std::map<std::string, std::string> after = Overlaid(before, package);
  testsupport::StandinProcess holder;
  if (c.running) {
    ASSERT_TRUE(holder.Start(UpdateDir() + "/" + c.file, {"--stay"}, UpdateDir(), true));
  } else {
    const std::wstring file = Utf8ToWide(std::string(UpdateDirWindows) + "\\" + c.file);
    ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  }

  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  WaitForTheBatch();
  // The batch started the new updater (and waited for it to end), which
  // found nothing newer and started the launcher.
  EXPECT_EQ(Count("OnPrepare Into."), 2u);
  EXPECT_TRUE(HasInOrder(LogMessages(), {"unzip update_update.7z success.", "OnPrepare Into.",
                                         "no need update Ravlo and RavloDelta, now run launch.exe"}))
      << testing::PrintToString(LogMessages());
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_update"));
  std::map<std::string, std::string> heldBack = after;
  if (c.running) heldBack[c.file + ".old"] = before.at(c.file);
  ExpectFolder(UpdateDir(), heldBack, "after the hand-over");
  EXPECT_EQ(fs::exists(LeftoversList()), c.running);

  // The old program has ended: the next run removes it, and the list.
  if (c.running) {
    kill(holder.Pid(), SIGKILL);
    holder.WaitExit();
  }
  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  ExpectFolder(UpdateDir(), after, "on the next run");
  EXPECT_FALSE(fs::exists(LeftoversList()));
  EXPECT_EQ(Service().Requests("download").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Files, BusyUpdaterFolderTest,
                         ::testing::Values(BusyCase{"a read only updater", "update.exe", false},
                                           BusyCase{"a read only launcher", "launch.exe", false},
                                           BusyCase{"the launcher running", "launch.exe", true},
                                           BusyCase{"the uninstaller running", "unins.exe", true}),
                         testsupport::CaseName());

// A file of the updater's folder that cannot be renamed, last in the
// batch's order: every file before it has been put in place, and the batch
// undoes it all, so the folder is wholly old; it starts the old launcher
// and keeps update_update. Once the file is free, the next run hands over.
TEST_F(HandOverTest, AFailedRenameLeavesTheFolderWhollyOld) {
  const std::map<std::string, std::string> package = {{"update.exe", "@standin:launch.exe"},
                                                      {"launch.exe", Dist("launch.exe") + "launcher 2"},
                                                      {"unins.exe", Dist("unins.exe") + "uninstaller 2"},
                                                      {"notes.txt", "updater 2"},
                                                      {"skin/skin.zip", "skin 2"}};
  MakePackage("update_2.7z", package);
  WriteCatalogue({2, "update_2.7z", ""}, {1, "", ""}, {1, "", ""});
  const std::map<std::string, std::string> before = UpdaterFolderFiles(UpdateDir());
  UnrenamableFile held(UpdateDir() + "/update.exe");
  if (!held.Held()) GTEST_SKIP() << held.Reason();

  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  WaitForTheBatch();
  EXPECT_TRUE(WaitForChange(UpdateDir(), [&] { return Starts("launch.exe").size() == 1; }, 30000));
  ExpectFolder(UpdateDir(), before, "after the failed hand-over");
  EXPECT_FALSE(fs::exists(UpdateDir() + "/update.exe.starts"));
  EXPECT_EQ(ReadJson(WorkDir() + "/update_update/update_update.note")["handOvers"], Json::Value(1));

  held.Release();
  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  WaitForTheBatch();
  EXPECT_EQ(Starts("update.exe").size(), 1u);
  ExpectFolder(UpdateDir(), Overlaid(before, package), "after the next run");
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_update"));
}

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

  const std::map<std::string, std::string> before = UpdaterFolderFiles(install + "/update");

  StartUpdaterIn(folder + L"\\update");
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  WaitForTheBatch();
  // The new files, and nothing beside them.
  ExpectFolder(install + "/update", Overlaid(before, files), "after the hand-over");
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
                      // Files of the package named as the copies and the
                      // old files would be.
                      FirstRunCase{"files named as the names beside one",
                                   "ravlo",
                                   0,
                                   {{"unins.exe", "uninstaller 2"},
                                    {"unins.exe.new", "not a copy"},
                                    {"unins.exe.old", "not an old file"}},
                                   ""},
                      FirstRunCase{"a library copy of 259 characters", DeepFolder(215), 0,
                                   {{CrtLibrary, std::string(4096, 'L')}}, ""},
                      // The library's own path has 259 characters: the
                      // names beside it are shortened to fit.
                      FirstRunCase{"a library of 259 characters", DeepFolder(219), 0,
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

// A cause that stays (a file of the updater's folder that cannot be
// renamed): the batch fails, undoes its work and starts the launcher on
// each of three runs; the fourth gives the hand-over up, removes
// update_update and goes on as any run, asking for the product's packages.
// The old updater stays whole throughout.
TEST_F(HandOverTest, AHandOverStartedThreeTimesIsGivenUp) {
  MakePackage("update_2.7z", {{"update.exe", "@standin:update.exe"},
                              {"launch.exe", Dist("launch.exe") + "launcher 2"},
                              {"notes.txt", "updater 2"}});
  WriteCatalogue({2, "update_2.7z", ""}, {1, "", ""}, {1, "", ""});
  const std::map<std::string, std::string> before = UpdaterFolderFiles(UpdateDir());
  UnrenamableFile held(UpdateDir() + "/launch.exe");
  if (!held.Held()) GTEST_SKIP() << held.Reason();
  const std::string starts = UpdateDir() + "/launch.exe.starts";

  for (size_t run = 1; run <= 4; run++) {
    StartUpdater();
    EXPECT_EQ(WaitUpdaterExit(), 0u);
    WaitForTheBatch();
    EXPECT_TRUE(WaitForChange(UpdateDir(), [&] { return StartCount(starts) == run; }, 30000)) << run;
    EXPECT_EQ(ProductQueries(), run == 4 ? 1u : 0u) << run;
    EXPECT_EQ(fs::exists(WorkDir() + "/update_update"), run < 4) << run;
    ExpectFolder(UpdateDir(), before, "run " + std::to_string(run));
  }
  EXPECT_EQ(Count("update_update is left over, hand it over again."), 2u);
  const std::string givenUp = "update_update (version 2) was handed over 3 times without finishing: removed.";
  EXPECT_EQ(Count(givenUp), 1u);
  EXPECT_TRUE(HasInOrder(LogMessages(), {givenUp, "no need update Ravlo and RavloDelta, now run launch.exe"}));
  // No new updater ever ran.
  EXPECT_EQ(Count("OnPrepare Into."), 4u);
  EXPECT_EQ(Service().Requests("download").size(), 1u);
  EXPECT_FALSE(fs::exists(LeftoversList()));
}

// A note whose hand-over count is not a whole number from 0 to 3 is damaged:
// update_update is removed on that run, not handed over, and the run goes
// on to the product's packages; so is one at the limit.
struct CountCase {
  std::string name;
  std::string count;  // JSON text
  std::string logLine;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

class HandOverCountTest : public HandOverTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(HandOverCountTest, RemovesUpdateUpdateAndTheProductsPackagesCome) {
  const CountCase& c = GetParam();
  const std::string leftover = WorkDir() + "/update_update";
  enginetest::CopyHostFile(std::string(RAVLO_DIST_DIR) + "/launch.exe", leftover + "/update.exe");
  testsupport::WriteHostFile(leftover + "/update_update.note", R"({"version": "3", "handOvers": )" + c.count + "}");
  testsupport::WriteHostFile(ProductUpdateJson(), UpdateJsonText("3", "1", "1"));
  WriteCatalogue({3, "", ""}, {1, "", ""}, {1, "", ""});
  const std::map<std::string, std::string> before = UpdaterFolderFiles(UpdateDir());

  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  EXPECT_TRUE(HasInOrder(LogMessages(), {c.logLine, "no need update Ravlo and RavloDelta, now run launch.exe"}))
      << testing::PrintToString(LogMessages());
  EXPECT_EQ(Count("update_update is left over, hand it over again."), 0u);
  EXPECT_EQ(ProductQueries(), 1u);
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_FALSE(fs::exists(WorkDir() + "/update.bat"));
  ExpectFolder(UpdateDir(), before, "after the run");
}

INSTANTIATE_TEST_SUITE_P(
    Counts, HandOverCountTest,
    ::testing::Values(
        CountCase{"minus one", "-1", "update_update's hand-over count -1 is damaged: removed."},
        CountCase{"the least int", "-2147483648", "update_update's hand-over count -2147483648 is damaged: removed."},
        CountCase{"a fraction", "1.5", "update_update's hand-over count 1.5 is damaged: removed."},
        CountCase{"a string", "\"9\"", "update_update's hand-over count \"9\" is damaged: removed."},
        CountCase{"beyond any int", "1e300",
                  "update_update's hand-over count 1.0000000000000001e+300 is damaged: removed."},
        CountCase{"past the limit", "4", "update_update's hand-over count 4 is damaged: removed."},
        CountCase{"null", "null", "update_update's hand-over count null is damaged: removed."},
        CountCase{"the limit", "3", "update_update (version 3) was handed over 3 times without finishing: removed."}),
    testsupport::CaseName());

// What update_update.leftovers lists is removed at start-up once it can be:
// each listed file below the updater's folder (read-only ones too), an old
// file whose name is free again moved back to it; nothing outside that
// folder, whatever the list says; a list that does not load is removed.
struct ListedName {
  std::string path;    // below the install folder ("/" separated), or a full Windows path
  std::string target;  // the same, or ""
};

struct LeftoverListCase {
  std::string name;
  std::vector<ListedName> listed;  // empty: `text` is the list
  std::string text;
  std::map<std::string, std::string> planted;  // below the install folder, read-only
  std::vector<std::string> removed;            // below the install folder
  std::map<std::string, std::string> after;    // below the install folder
  std::string logLine;                         // "" none
};

void PrintTo(const LeftoverListCase& c, std::ostream* os) { *os << c.name; }

class LeftoverListTest : public HandOverTest, public ::testing::WithParamInterface<LeftoverListCase> {};

TEST_P(LeftoverListTest, TheStartRemovesWhatIsListed) {
  const LeftoverListCase& c = GetParam();
  auto windows = [](const std::string& path) {
    if (path.empty() || path.find(':') != std::string::npos) return path;
    std::string full = "C:\\Program Files (x86)\\ravlo\\" + path;
    std::replace(full.begin(), full.end(), '/', '\\');
    return full;
  };
  for (const auto& file : c.planted) {
    testsupport::WriteHostFile(InstallDir() + "/" + file.first, file.second);
    ASSERT_TRUE(SetFileAttributesW(Utf8ToWide(windows(file.first)).c_str(), FILE_ATTRIBUTE_READONLY));
  }
  for (const std::string& file : c.removed) fs::remove(InstallDir() + "/" + file);
  Json::Value list(Json::arrayValue);
  for (const ListedName& name : c.listed) {
    Json::Value entry;
    entry["path"] = windows(name.path);
    if (!name.target.empty()) entry["target"] = windows(name.target);
    list.append(entry);
  }
  testsupport::WriteHostFile(LeftoversList(), c.listed.empty() ? c.text : Json::StyledWriter().write(list));
  WriteCatalogue({1, "", ""}, {1, "", ""}, {1, "", ""});

  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  for (const auto& file : c.planted) {
    if (c.after.count(file.first) == 0) {
      EXPECT_FALSE(fs::exists(InstallDir() + "/" + file.first)) << file.first;
    }
  }
  for (const auto& file : c.after)
    EXPECT_EQ(testsupport::ReadHostFile(InstallDir() + "/" + file.first), file.second) << file.first;
  EXPECT_FALSE(fs::exists(LeftoversList()));
  if (!c.logLine.empty()) {
    EXPECT_TRUE(HasInOrder(LogMessages(), {c.logLine})) << testing::PrintToString(LogMessages());
  }
  EXPECT_TRUE(HasInOrder(LogMessages(), {"no need update Ravlo and RavloDelta, now run launch.exe"}));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, LeftoverListTest,
    ::testing::Values(
        LeftoverListCase{"copies and old files",
                         {{"update/launch.exe.new", ""}, {"update/lang/zh.json.new1", ""},
                          {"update/unins.exe.old", "update/unins.exe"}, {"update/gone.old", "update/gone"}},
                         "",
                         {{"update/launch.exe.new", "copy"}, {"update/lang/zh.json.new1", "copy"},
                          {"update/unins.exe.old", "old"}},
                         {},
                         {},
                         ""},
        LeftoverListCase{"an old file whose name is free",
                         {{"update/unins.exe.old", "update/unins.exe"}},
                         "",
                         {{"update/unins.exe.old", "the old uninstaller"}},
                         {"update/unins.exe"},
                         {{"update/unins.exe", "the old uninstaller"}},
                         ""},
        LeftoverListCase{"names outside the updater's folder",
                         {{"ravlo.txt", ""},
                          {"update\\..\\ravlo.txt", ""},
                          {"update/skin/..", ""},
                          {"update/ravlo.txt.", ""},
                          {"C:\\Program Files (x86)\\ravlo\\updated\\x.old", ""},
                          {"update/unins.exe.old", "ravlo.txt"},
                          {"update/launch.exe.new", ""}},
                         "",
                         {{"updated/x.old", "x"}, {"update/unins.exe.old", "old"}, {"update/launch.exe.new", "copy"}},
                         {},
                         {{"ravlo.txt", "version 1"}, {"updated/x.old", "x"}, {"update/unins.exe.old", "old"}},
                         R"(update_update.leftovers names {"path":"C:\\Program Files (x86)\\ravlo\\ravlo.txt"} )"
                         "outside the updater's folder: left alone."},
        // A damaged list never takes the updater's own files.
        LeftoverListCase{"names no hand-over leaves",
                         {{"update/notes.txt", ""},
                          {"update/unins.exe.old", "update/launch.exe"},
                          {"update/launch.exe.new2x", ""},
                          {"update/.old", ""}},
                         "",
                         {{"update/notes.txt", "mine"}, {"update/unins.exe.old", "old"},
                          {"update/launch.exe.new2x", "x"}, {"update/.old", "o"}},
                         {},
                         {{"update/notes.txt", "mine"}, {"update/unins.exe.old", "old"},
                          {"update/launch.exe.new2x", "x"}, {"update/.old", "o"}},
                         R"(update_update.leftovers names {"path":"C:\\Program Files (x86)\\ravlo\\update\\notes.txt"}, )"
                         "which is no copy or old file of a hand-over: left alone."},
        LeftoverListCase{"a list that is not json", {}, "[\"C:\\\\Program Files (x86)\\\\ravlo\\\\", {{"update/a.old", "a"}},
                         {}, {{"update/a.old", "a"}}, "update_update.leftovers is not a list of names: removed."},
        LeftoverListCase{"an object", {}, "{\"path\": \"C:\\\\Program Files (x86)\\\\ravlo\\\\update\\\\a.old\"}",
                         {{"update/a.old", "a"}}, {}, {{"update/a.old", "a"}},
                         "update_update.leftovers is not a list of names: removed."}),
    testsupport::CaseName());

// The product on a small drive of its own (D:), on which the new updater's
// files take more room than there is.
class SmallDriveHandOverTest : public HandOverTest {
 protected:
  void SetUp() override {
    HandOverTest::SetUp();
    if (HasFatalFailure()) return;
    drive_.reset(new testsupport::SmallDrive(Root(), 'd', 192u << 20));
    if (!drive_->Mounted()) GTEST_SKIP() << drive_->Reason();
    MoveInstallTo("D:\\ravlo\\");
    MakePackage("update_2.7z", Package());
    WriteCatalogue({2, "update_2.7z", ""}, {1, "", ""}, {1, "", ""});
    before_ = UpdaterFolderFiles(UpdateDir());
  }
  void TearDown() override {
    drive_.reset();
    HandOverTest::TearDown();
  }
  std::string LauncherStarts() const { return UpdateDir() + "/launch.exe.starts"; }
  // The new updater: its largest file last in the batch's order.
  std::map<std::string, std::string> Package() const {
    return {{"update.exe", "@standin:launch.exe"}, {"notes.txt", "updater 2"}, {"voices.pak", std::string(1 << 20, 'v')}};
  }
  // The room its files take, and the backups of the files they replace,
  // in clusters of 4096 bytes.
  uint64_t Needed() const {
    uint64_t needed = 0;
    for (const auto& file : Overlaid({}, Package())) {
      needed += (file.second.size() + 4095) / 4096 * 4096;
      const auto old = before_.find(file.first);
      if (old != before_.end()) needed += (old->second.size() + 4095) / 4096 * 4096;
    }
    return needed;
  }
  // The log line of a hand-over that does not fit, with what it says the
  // new updater needs (the copies and backups, and what the run writes on
  // that drive before the batch).
  static bool NoRoomLine(const std::string& line, uint64_t* needs) {
    const std::string has = "the updater's drive has ";
    const std::string middle = " bytes free, the new updater needs ";
    const std::string stays = ": update_update stays.";
    const size_t at = line.find(middle);
    if (line.rfind(has, 0) != 0 || at == std::string::npos || line.size() < at + middle.size() + stays.size() ||
        line.compare(line.size() - stays.size(), stays.size(), stays) != 0) {
      return false;
    }
    *needs = std::stoull(line.substr(at + middle.size(), line.size() - at - middle.size() - stays.size()));
    return true;
  }

  std::unique_ptr<testsupport::SmallDrive> drive_;
  std::map<std::string, std::string> before_;
};

// Too little room on the updater's drive: no batch is written or started
// and the hand-over is not counted; update_update stays, the product starts
// through the old launcher, and from the next run on its packages still
// come. Once there is room, a run hands over.
TEST_F(SmallDriveHandOverTest, AHandOverThatDoesNotFitWaitsForRoom) {
  drive_->FillLeaving(Needed() / 2);
  for (size_t run = 1; run <= 2; run++) {
    StartUpdater();
    EXPECT_EQ(WaitUpdaterExit(), 0u);
    EXPECT_TRUE(WaitForChange(UpdateDir(), [&] { return StartCount(LauncherStarts()) == run; }, 30000)) << run;
    EXPECT_FALSE(fs::exists(WorkDir() + "/update.bat"));
    EXPECT_TRUE(MachineProcesses(L"cmd.exe").empty());
    EXPECT_EQ(ProductQueries(), run - 1) << run;
    EXPECT_FALSE(ReadJson(WorkDir() + "/update_update/update_update.note").isMember("handOvers")) << run;
    ExpectFolder(UpdateDir(), before_, "run " + std::to_string(run));
  }
  // Said on each run, counting the backups and at most 64 KiB for what the
  // run writes on that drive.
  size_t said = 0;
  for (const std::string& line : LogMessages()) {
    uint64_t needs = 0;
    if (!NoRoomLine(line, &needs)) continue;
    said++;
    EXPECT_GE(needs, Needed() + (12u << 10)) << line;
    EXPECT_LE(needs, Needed() + (64u << 10)) << line;
  }
  EXPECT_EQ(said, 2u) << testing::PrintToString(LogMessages());
  EXPECT_EQ(ReadJson(InstallDir() + "/resources/cplus-module/update.json")["updateupdate"]["version"], Json::Value("2"));

  drive_->RemoveFiller();
  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  WaitForTheBatch();
  EXPECT_EQ(StartCount(UpdateDir() + "/update.exe.starts"), 1u);
  ExpectFolder(UpdateDir(), Overlaid(before_, Package()), "with room");
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_update"));
  EXPECT_EQ(Service().Requests("download").size(), 1u);
}

// The nearest input the room check passes: a drive with just the room the
// new files take (and a little for the programs' own records) hands over on
// the first run.
TEST_F(SmallDriveHandOverTest, JustEnoughRoomHandsOverOnTheFirstRun) {
  drive_->FillLeaving(Needed() + (64u << 10));
  ASSERT_LT(drive_->FreeBytes(), Needed() + (72u << 10));
  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  WaitForTheBatch();
  EXPECT_EQ(StartCount(UpdateDir() + "/update.exe.starts"), 1u);
  ExpectFolder(UpdateDir(), Overlaid(before_, Package()), "with just enough room");
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_update"));
}

// The drive fills after the check (here it reports room it does not have):
// a copy in the batch fails, every copy is deleted and the folder is wholly
// old; the old launcher starts and update_update stays for the next run.
TEST_F(SmallDriveHandOverTest, ACopyThatFailsInTheBatchLeavesTheOldUpdater) {
  drive_->FillLeaving(Needed() / 2);
  WriteMachineJson(std::string(MachineWith) + R"("diskFree": {"D": 1073741824}})");
  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  WaitForTheBatch();
  EXPECT_TRUE(WaitForChange(UpdateDir(), [&] { return StartCount(LauncherStarts()) == 1; }, 30000));
  ExpectFolder(UpdateDir(), before_, "after the failed copy");
  EXPECT_NE(testsupport::ReadHostFile(Root() + "/batch.log").find("There is not enough space on the disk."),
            std::string::npos);
  EXPECT_EQ(ReadJson(WorkDir() + "/update_update/update_update.note")["handOvers"], Json::Value(1));

  drive_->RemoveFiller();
  StartUpdater();
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  WaitForTheBatch();
  ExpectFolder(UpdateDir(), Overlaid(before_, Package()), "with room");
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_update"));
}

}  // namespace
}  // namespace updatertest
