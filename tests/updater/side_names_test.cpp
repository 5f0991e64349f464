// The names a main or delta package's files take beside their targets, seen
// through the real update.exe: they take no entry that is there already,
// a kill in either phase leaves only what the next start removes, the
// nearest legal names land whole, and a list in the work folder never
// makes a start take what no replacement makes.
#include "flow_fixture.h"

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "StringConvert.h"
#include "case_name.h"
#include "log_lines.h"
#include "machine_root.h"
#include "run_program.h"
#include "small_drive.h"
#include "test_files.h"

namespace updatertest {
namespace {

namespace fs = std::filesystem;

const uint64_t MiB = 1 << 20;
const char* const UpdateJsonFile = "resources/cplus-module/update.json";

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Whether a file name is one a replacement gives a name beside its target:
// it ends with ".new" or ".old", digits after it or not (a shortened name
// ends the same way).
bool IsSideName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || name.size() < dot + 4) return false;
  const std::string kind = Lower(name.substr(dot, 4));
  if (kind != ".new" && kind != ".old") return false;
  return name.find_first_not_of("0123456789", dot + 4) == std::string::npos;
}

// The entries below a host folder named like that, by relative path.
std::set<std::string> SideEntries(const std::string& folder) {
  std::set<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (IsSideName(it->path().filename().string())) found.insert(fs::relative(it->path(), folder).string());
  }
  return found;
}

// A relative host path below a Windows folder (with its trailing "\").
std::string WindowsPathIn(const std::string& windowsFolder, std::string relative) {
  std::replace(relative.begin(), relative.end(), '/', '\\');
  return windowsFolder + relative;
}

// The files with the folders that hold them, as HostTree gives a tree.
std::map<std::string, std::string> WithFolders(const std::map<std::string, std::string>& files) {
  std::map<std::string, std::string> tree = files;
  for (const auto& file : files) {
    for (size_t slash = file.first.find('/'); slash != std::string::npos; slash = file.first.find('/', slash + 1))
      tree[file.first.substr(0, slash)] = "<folder>";
  }
  return tree;
}

// `base` with every entry of `over` put on it.
std::map<std::string, std::string> Overlaid(std::map<std::string, std::string> base,
                                            const std::map<std::string, std::string>& over) {
  for (const auto& entry : over) base[entry.first] = entry.second;
  return base;
}

// The names of `actual` that differ from `expected`, added, changed or gone
// (names only: some files are megabytes long).
std::string Differences(const std::map<std::string, std::string>& actual,
                        const std::map<std::string, std::string>& expected) {
  std::string differences;
  for (const auto& entry : actual) {
    auto wanted = expected.find(entry.first);
    if (wanted == expected.end())
      differences += " +" + entry.first;
    else if (wanted->second != entry.second)
      differences += " ~" + entry.first;
  }
  for (const auto& entry : expected) {
    if (actual.find(entry.first) == actual.end()) differences += " -" + entry.first;
  }
  return differences;
}

uint64_t SizeOfFiles(const std::string& folder) {
  uint64_t size = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) size += entry.file_size();
  }
  return size;
}

// A small file's bytes, different for each name and version.
std::string SmallFile(const std::string& name, int version) {
  std::string bytes = name + " v" + std::to_string(version) + "\n";
  while (bytes.size() < 2000) bytes += bytes;
  return bytes.substr(0, 2000 + static_cast<size_t>(version));
}

// Packs `files` into a 7z archive with 7zz, the files named in `readOnly`
// without write permission, which the tool keeps as their read-only
// attribute.
void PackFiles(const std::string& archive, const std::map<std::string, std::string>& files,
               const std::set<std::string>& readOnly) {
  const std::string content = archive + ".content";
  fs::remove_all(content);
  fs::remove(archive);
  for (const auto& file : files) {
    testsupport::WriteHostFile(content + "/" + file.first, file.second);
    if (readOnly.count(file.first)) {
      ASSERT_EQ(::chmod((content + "/" + file.first).c_str(), 0444), 0);
    }
  }
  std::string output;
  const int status =
      testsupport::RunProgram({"/usr/bin/7zz", "a", "-t7z", "-mx=1", archive, content + "/."}, &output, 120000, true);
  fs::remove_all(content);
  ASSERT_EQ(status, 0) << output;
}

// The updater on an installed product, which knows the install folder by
// its Windows name.
class SideNamesTest : public UpdaterFlowTest {
 protected:
  void MoveInstall(const std::string& windowsFolder) {
    MoveInstallTo(windowsFolder);
    installWindows_ = windowsFolder;
  }
  const std::string& InstallWindows() const { return installWindows_; }
  std::wstring WindowsPath(const std::string& relative) const {
    return Utf8ToWide(WindowsPathIn(installWindows_, relative));
  }
  std::string UpdateList() const { return WorkDir() + "/update.leftovers"; }

  void WriteProductFiles(const std::map<std::string, std::string>& files) const {
    for (const auto& file : files) testsupport::WriteHostFile(InstallDir() + "/" + file.first, file.second);
  }
  bool IsReadOnly(const std::string& relative) const {
    const DWORD attributes = GetFileAttributesW(WindowsPath(relative).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  }

  // Every entry of the install folder but the updater's folder and the
  // product's update.json, which runs stamp.
  std::map<std::string, std::string> ProductTree() const {
    std::map<std::string, std::string> tree = testsupport::HostTree(InstallDir());
    for (auto it = tree.begin(); it != tree.end();) {
      const bool updater = it->first == "update" || it->first.rfind("update/", 0) == 0;
      it = updater || it->first == UpdateJsonFile ? tree.erase(it) : std::next(it);
    }
    return tree;
  }
  // The tree `before` with a package's files put in.
  static std::map<std::string, std::string> TreeWith(const std::map<std::string, std::string>& before,
                                                     const std::map<std::string, std::string>& package) {
    std::map<std::string, std::string> tree = Overlaid(before, WithFolders(package));
    tree.erase(UpdateJsonFile);
    return tree;
  }

  // Runs update.exe to its end, the product started through the launcher.
  void RunToTheEnd() {
    fs::remove(UpdateDir() + "/launch.exe.starts");
    StartUpdater();
    enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");
    EXPECT_EQ(WaitUpdaterExit(), 0u);
  }

 private:
  std::string installWindows_ = "C:\\Program Files (x86)\\ravlo\\";
};

// Files and folders of the user's named as a package file's copy would be
// (read-only, a folder, a folder holding a file, beside a file the package
// adds): the package lands on the first run, each of them keeps its bytes,
// and nothing else is left beside a target, nor on a list, for this start
// or the next.
struct TakenNamesCase {
  std::string name;
  bool delta;            // the delta package, else the main one
  std::string readOnly;  // the user's file that is read-only
};

void PrintTo(const TakenNamesCase& c, std::ostream* os) { *os << c.name; }

class SideNamesTakenTest : public SideNamesTest, public ::testing::WithParamInterface<TakenNamesCase> {};

TEST_P(SideNamesTakenTest, KeepTheirBytesAndTheUpdateLands) {
  const TakenNamesCase& c = GetParam();
  WriteProductFiles({{"a.txt", "a 1"},
                     {"b.txt", "b 1"},
                     {"c.txt", "c 1"},
                     {"a.txt.new", "the user's a.txt.new"},
                     {"a.txt.new1", "the user's a.txt.new1"},
                     {"c.txt.new/inside.txt", "the user's, in a folder"},
                     {"d.txt.new", "the user's d.txt.new, no d.txt beside it"}});
  fs::create_directories(InstallDir() + "/b.txt.new");
  ASSERT_TRUE(SetFileAttributesW(WindowsPath(c.readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
  const std::string key = c.delta ? "updateravlodelta" : "updateravlo";
  const std::map<std::string, std::string> files = {
      {"a.txt", "a 2"},
      {"b.txt", "b 2"},
      {"c.txt", "c 2"},
      {"d.txt", "d 2"},
      {"ravlo.exe", testsupport::ReadHostFile(std::string(RAVLO_DIST_DIR) + "/ravlo.exe") + "ravlo 2"},
      {UpdateJsonFile, c.delta ? UpdateJsonText("1", "1", "2") : UpdateJsonText("1", "2", "1")}};
  MakePackage("package_2.7z", files);
  if (c.delta) {
    WriteCatalogue({1, "", ""}, {1, "", ""}, {2, "package_2.7z", ""});
  } else {
    WriteCatalogue({1, "", ""}, {2, "package_2.7z", ""}, {1, "", ""});
  }
  const std::map<std::string, std::string> before = ProductTree();

  RunToTheEnd();
  ExpectProductFiles(files);
  EXPECT_EQ(ReadJson(ProductUpdateJson())[key]["version"], Json::Value("2"));
  const std::map<std::string, std::string> updated = TreeWith(before, files);
  const std::map<std::string, std::string> after = ProductTree();
  EXPECT_TRUE(after == updated) << "the install folder holds:" << Differences(after, updated);
  EXPECT_TRUE(fs::is_directory(InstallDir() + "/b.txt.new"));
  EXPECT_TRUE(IsReadOnly(c.readOnly)) << c.readOnly;
  EXPECT_FALSE(fs::exists(UpdateList()));

  // The next start finds nothing listed and takes none of them.
  RunToTheEnd();
  const std::map<std::string, std::string> later = ProductTree();
  EXPECT_TRUE(later == updated) << "after the next start:" << Differences(later, updated);
  EXPECT_TRUE(HasInOrder(LogMessages(), {"no need update Ravlo and RavloDelta, now run launch.exe"}));
}

INSTANTIATE_TEST_SUITE_P(
    UsersEntries, SideNamesTakenTest,
    ::testing::Values(TakenNamesCase{"main package, the first copy name read only", false, "a.txt.new"},
                      TakenNamesCase{"delta package, the second copy name read only", true, "a.txt.new1"},
                      TakenNamesCase{"main package, a file in a folder of that name read only", false,
                                     "c.txt.new/inside.txt"}),
    testsupport::CaseName());

// A main package large enough that each phase of its replacement takes a
// while (1,500 small files and one of 24 MiB), killed in the first phase
// (copies beside the targets, none over them yet) or the second (some
// targets new, some copies still beside), the product on C: (renames) or on
// a drive of its own (D:, copies across drives, so a copy can be cut).
// Whatever was made beside a target is on the list by then, and the user's
// file at a copy's first name is not; the next run, offered a newer package
// that drops half the files, leaves no name beside any target but the
// user's, no list, and every file of that package new.
enum class Phase { Beside, Over };

struct KilledPhaseCase {
  std::string name;
  Phase phase;
  bool driveD;
  bool readOnly;  // a0-locked.ini is packed read-only
};

void PrintTo(const KilledPhaseCase& c, std::ostream* os) { *os << c.name; }

const int SmallFiles = 1500;
const size_t BigBytes = 24 * MiB;

std::string SmallName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "files/f%04d.dat", i);
  return name;
}

class SideNamesKilledTest : public SideNamesTest, public ::testing::WithParamInterface<KilledPhaseCase> {
 protected:
  void SetUp() override {
    SideNamesTest::SetUp();
    if (HasFatalFailure() || !GetParam().driveD) return;
    // The product, the old files, the new ones beside them and room to spare.
    drive_.reset(new testsupport::SmallDrive(Root(), 'd', SizeOfFiles(InstallDir()) + 96 * MiB));
    if (!drive_->Mounted()) GTEST_SKIP() << drive_->Reason();
    MoveInstall("D:\\ravlo\\");
  }
  void TearDown() override {
    KillUpdater();
    drive_.reset();
    SideNamesTest::TearDown();
  }

  // The Windows paths update.leftovers names, in lower case.
  std::set<std::string> Listed() const {
    std::set<std::string> paths;
    for (const Json::Value& entry : ReadJson(UpdateList())) paths.insert(Lower(entry["path"].asString()));
    return paths;
  }

 private:
  std::unique_ptr<testsupport::SmallDrive> drive_;
};

TEST_P(SideNamesKilledTest, TheNextRunLeavesNothingBeside) {
  const KilledPhaseCase& c = GetParam();
  // In the order of the moves: a0-locked.ini, a1-big.bin, files\...,
  // plugins\ (a folder version 2 adds), ravlo.txt, update.json last.
  std::map<std::string, std::string> version1 = {{"a0-locked.ini", "locked 1"}, {"a1-big.bin", "big 1"}};
  std::map<std::string, std::string> version2 = {{"a0-locked.ini", "locked 2"},
                                                 {"a1-big.bin", testsupport::UnshrinkableBytes(BigBytes, 2)},
                                                 {"plugins/extra.dat", "a plugin of version 2"},
                                                 {"ravlo.txt", "version 2"},
                                                 {UpdateJsonFile, UpdateJsonText("1", "2", "1")}};
  std::map<std::string, std::string> version3 = {{"ravlo.txt", "version 3"},
                                                 {UpdateJsonFile, UpdateJsonText("1", "3", "1")}};
  for (int i = 0; i < SmallFiles; i++) {
    version1[SmallName(i)] = SmallFile(SmallName(i), 1);
    version2[SmallName(i)] = SmallFile(SmallName(i), 2);
    if (i % 2 == 0) version3[SmallName(i)] = SmallFile(SmallName(i), 3);
  }
  WriteProductFiles(version1);
  // The user's file at the name a copy would take first.
  const std::string users = "files/f0001.dat.new";
  WriteProductFiles({{users, "the user's"}});
  PackFiles(Service().Dir() + "/main_2.7z", version2,
            c.readOnly ? std::set<std::string>{"a0-locked.ini"} : std::set<std::string>{});
  MakePackage("main_3.7z", version3);
  WriteCatalogue({1, "", ""}, {2, "main_2.7z", ""}, {1, "", ""});
  const std::map<std::string, std::string> before = ProductTree();

  const std::string big = InstallDir() + "/a1-big.bin";
  StartUpdater();
  const bool reached = WaitForChange(
      InstallDir(),
      [&] {
        std::error_code error;
        if (c.phase == Phase::Beside) return fs::exists(big + ".new", error);
        return fs::file_size(big, error) == BigBytes && !error;
      },
      90000);
  kill(static_cast<pid_t>(UpdaterProcessId()), SIGSTOP);
  ASSERT_TRUE(reached) << "the phase never came";
  if (c.phase == Phase::Beside) {
    ASSERT_EQ(testsupport::ReadHostFile(big), "big 1") << "a target was replaced already";
    ASSERT_EQ(testsupport::ReadHostFile(InstallDir() + "/a0-locked.ini"), "locked 1");
    if (c.readOnly) {
      ASSERT_TRUE(IsReadOnly("a0-locked.ini.new"));
    }
  } else {
    ASSERT_TRUE(fs::exists(InstallDir() + "/ravlo.txt.new")) << "the second phase had ended";
  }
  KillUpdater();
  // Whatever lies beside a target was listed before it was made; the
  // user's file was not taken.
  std::set<std::string> sides = SideEntries(InstallDir());
  ASSERT_EQ(sides.erase(users), 1u);
  EXPECT_FALSE(sides.empty());
  const std::set<std::string> listed = Listed();
  for (const std::string& side : sides)
    EXPECT_TRUE(listed.count(Lower(WindowsPathIn(InstallWindows(), side)))) << side << " is on no list";
  EXPECT_EQ(listed.count(Lower(WindowsPathIn(InstallWindows(), users))), 0u);
  EXPECT_EQ(ReadJson(ProductUpdateJson())["updateravlo"]["version"], Json::Value("1"));

  WriteCatalogue({1, "", ""}, {3, "main_3.7z", ""}, {1, "", ""});
  RunToTheEnd();
  const std::vector<std::string> log = LogMessages();
  EXPECT_FALSE(HasInOrder(log, {"fail to update Ravlo main package."})) << testing::PrintToString(log);
  ExpectProductFiles(version3);
  EXPECT_EQ(ReadJson(ProductUpdateJson())["updateravlo"]["version"], Json::Value("3"));
  EXPECT_EQ(SideEntries(InstallDir()), std::set<std::string>{users});
  EXPECT_EQ(testsupport::ReadHostFile(InstallDir() + "/" + users), "the user's");
  EXPECT_FALSE(fs::exists(UpdateList()));
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_ravlo"));
  const std::map<std::string, std::string> after = ProductTree();
  if (c.phase == Phase::Beside) {
    // No target was touched: the old files with version 3 put in, and
    // nothing else.
    const std::map<std::string, std::string> expected = TreeWith(before, version3);
    EXPECT_TRUE(after == expected) << "the install folder holds:" << Differences(after, expected);
  } else {
    // A file version 3 dropped is the old one or the one of version 2.
    const std::map<std::string, std::string> version2Tree = WithFolders(version2);
    std::string unexplained;
    for (const auto& entry : after) {
      if (version3.count(entry.first)) continue;
      const auto old = before.find(entry.first);
      const auto newer = version2Tree.find(entry.first);
      if (!((old != before.end() && old->second == entry.second) ||
            (newer != version2Tree.end() && newer->second == entry.second)))
        unexplained += " " + entry.first;
    }
    EXPECT_EQ(unexplained, "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, SideNamesKilledTest,
    ::testing::Values(KilledPhaseCase{"the first phase on C", Phase::Beside, false, false},
                      KilledPhaseCase{"the second phase on C", Phase::Over, false, false},
                      KilledPhaseCase{"the first phase on D", Phase::Beside, true, false},
                      KilledPhaseCase{"the second phase on D", Phase::Over, true, false},
                      KilledPhaseCase{"the first phase on C with a read only file", Phase::Beside, false, true},
                      KilledPhaseCase{"the first phase on D with a read only file", Phase::Beside, true, true}),
    testsupport::CaseName());

// The nearest legal inputs: a package holding a file and the names its copy
// would take (in any case), and names of 254 characters, the longest whose
// final path still fits (two of them alike but for their ends, one named as
// the other's shortened copy), and one whose copy would pass MAX_PATH but
// not 255 characters. The package lands whole on the first run and nothing
// is left beside.
struct NearestNamesCase {
  std::string name;
  std::string install;   // the install folder; empty: the default one
  bool ownDrive;         // its drive a volume of its own
  std::map<std::string, std::string> installed;
  std::map<std::string, std::string> package;
};

void PrintTo(const NearestNamesCase& c, std::ostream* os) { *os << c.name; }

class SideNamesNearestTest : public SideNamesTest, public ::testing::WithParamInterface<NearestNamesCase> {
 protected:
  void TearDown() override {
    KillUpdater();
    drive_.reset();
    SideNamesTest::TearDown();
  }
  std::unique_ptr<testsupport::SmallDrive> drive_;
};

TEST_P(SideNamesNearestTest, TheUpdateLandsWhole) {
  const NearestNamesCase& c = GetParam();
  if (c.ownDrive) {
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(c.install[0])));
    drive_.reset(new testsupport::SmallDrive(Root(), letter, SizeOfFiles(InstallDir()) + 32 * MiB));
    if (!drive_->Mounted()) GTEST_SKIP() << drive_->Reason();
  }
  if (!c.install.empty()) MoveInstall(c.install);
  WriteProductFiles(c.installed);
  for (const auto& file : c.package) {
    ASSERT_LE(WindowsPathIn(InstallWindows(), file.first).size(), 259u) << file.first;
  }
  std::map<std::string, std::string> files = c.package;
  files[UpdateJsonFile] = UpdateJsonText("1", "2", "1");
  MakePackage("main_2.7z", files);
  WriteCatalogue({1, "", ""}, {2, "main_2.7z", ""}, {1, "", ""});
  const std::map<std::string, std::string> before = ProductTree();

  RunToTheEnd();
  EXPECT_EQ(ReadJson(ProductUpdateJson())["updateravlo"]["version"], Json::Value("2"));
  const std::map<std::string, std::string> expected = TreeWith(before, files);
  const std::map<std::string, std::string> after = ProductTree();
  EXPECT_TRUE(after == expected) << "the install folder holds:" << Differences(after, expected);
  EXPECT_FALSE(fs::exists(UpdateList()));
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_ravlo"));
}

// Names of 254 characters in "X:\r\" (5 characters): final paths of 259.
const std::string Long1 = std::string(250, 'n') + "1.js";
const std::string Long2 = std::string(250, 'n') + "2.js";
const std::string LongLikeACopy = std::string(248, 'n') + "~1.new";
// In a folder of 100: a path of 259 whose copy, four characters longer,
// would pass MAX_PATH.
const std::string DeepName = std::string(100, 'd') + "/" + std::string(149, 'm') + ".js";

const std::map<std::string, std::string> LongInstalled = {{Long1, "long 1 v1"}, {DeepName, "deep v1"}};
const std::map<std::string, std::string> LongPackage = {{Long1, "long 1 v2"},
                                                        {Long2, "long 2 v2"},
                                                        {LongLikeACopy, "named as a shortened copy"},
                                                        {DeepName, "deep v2"},
                                                        {"ravlo.txt", "version 2"}};

INSTANTIATE_TEST_SUITE_P(
    Names, SideNamesNearestTest,
    ::testing::Values(
        NearestNamesCase{"a file and its copy names in one package",
                         "",
                         false,
                         {{"x", "x v1"}, {"x.new", "x.new v1"}},
                         {{"x", "x v2"},
                          {"x.new", "x.new v2"},
                          {"x.new1", "x.new1 v2"},
                          {"X.NEW2", "X.NEW2 v2"},
                          {"x.new.new", "x.new.new v2"},
                          {"ravlo.txt", "version 2"}}},
        NearestNamesCase{"names of 254 characters on C", "C:\\r\\", false, LongInstalled, LongPackage},
        NearestNamesCase{"names of 254 characters on a drive of their own", "E:\\r\\", true, LongInstalled,
                         LongPackage}),
    testsupport::CaseName());

// Lists in the work folder that name what no replacement makes: such an
// entry is left alone, its file keeping its bytes, and the log says so,
// while an entry a replacement makes is taken (a read-only copy deleted,
// an old file whose target is missing moved back); the list goes, but for
// the installer's own package entry, which stays for it.
enum class Fate { Taken, Outside, NoSideName };

struct ListedName {
  std::string path;    // Windows paths
  std::string target;  // "": none
  Fate fate;
  bool folder = false;  // a folder a step made, listed as {"folder": path}
};

Json::Value EntryOf(const ListedName& name) {
  Json::Value entry(Json::objectValue);
  entry[name.folder ? "folder" : "path"] = name.path;
  if (!name.target.empty()) entry["target"] = name.target;
  return entry;
}

const std::string Install = "C:\\Program Files (x86)\\ravlo\\";
const std::string InstallHost = "Program Files (x86)/ravlo/";  // below C:
const std::string WorkHost = "Program Files (x86)/Common Files/ravlo/";

struct ListCase {
  std::string name;
  std::string list;              // its file name in the work folder
  std::vector<ListedName> entries;
  std::string text;              // the list when there are no entries
  std::map<std::string, std::string> planted;  // host path below C: -> bytes
  std::set<std::string> readOnly;              // of those
  std::map<std::string, std::string> after;    // below C:; a planted file not here is gone
  std::vector<std::string> logLines;           // more lines the log holds
  std::string packageLeft;                     // the one entry the list keeps; "": it goes
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

// An entry as one line of JSON, as the log gives it.
std::string EntryText(const ListedName& name) {
  std::string text = Json::FastWriter().write(EntryOf(name));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

class SideNamesListTest : public SideNamesTest, public ::testing::WithParamInterface<ListCase> {
 protected:
  std::wstring OnC(const std::string& host) const {
    std::string windows = "C:\\" + host;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return Utf8ToWide(windows);
  }
};

TEST_P(SideNamesListTest, OnlyWhatAStepMakesIsTaken) {
  const ListCase& c = GetParam();
  for (const auto& file : c.planted) {
    if (file.second == "<folder>") {
      fs::create_directories(DriveC() + "/" + file.first);
      continue;
    }
    testsupport::WriteHostFile(DriveC() + "/" + file.first, file.second);
    if (c.readOnly.count(file.first)) {
      ASSERT_TRUE(SetFileAttributesW(OnC(file.first).c_str(), FILE_ATTRIBUTE_READONLY));
    }
  }
  Json::Value list(Json::arrayValue);
  for (const ListedName& name : c.entries) list.append(EntryOf(name));
  if (!c.packageLeft.empty()) {
    Json::Value entry(Json::objectValue);
    entry["package"] = c.packageLeft;
    list.append(entry);
  }
  const std::string listPath = WorkDir() + "/" + c.list;
  testsupport::WriteHostFile(listPath, c.entries.empty() ? c.text : Json::StyledWriter().write(list));
  WriteCatalogue({1, "", ""}, {1, "", ""}, {1, "", ""});

  RunToTheEnd();
  for (const auto& file : c.planted) {
    if (c.after.count(file.first) == 0) {
      EXPECT_FALSE(fs::exists(DriveC() + "/" + file.first)) << file.first;
    }
  }
  for (const auto& file : c.after) {
    if (file.second == "<folder>") {
      EXPECT_TRUE(fs::is_directory(DriveC() + "/" + file.first)) << file.first;
    } else {
      EXPECT_EQ(testsupport::ReadHostFile(DriveC() + "/" + file.first), file.second) << file.first;
    }
  }
  EXPECT_EQ(testsupport::ReadHostFile(UpdateDir() + "/launch.exe"),
            testsupport::ReadHostFile(std::string(RAVLO_DIST_DIR) + "/launch.exe"));
  const std::vector<std::string> log = LogMessages();
  for (const ListedName& name : c.entries) {
    if (name.fate == Fate::Taken) continue;
    const std::string line =
        c.list + " names " + EntryText(name) +
        (name.fate == Fate::Outside ? " outside the install folder: left alone."
                                    : ", which is no copy or old file of a replacement: left alone.");
    EXPECT_TRUE(HasInOrder(log, {line})) << line << "\n" << testing::PrintToString(log);
  }
  for (const std::string& line : c.logLines) EXPECT_TRUE(HasInOrder(log, {line})) << testing::PrintToString(log);
  if (c.packageLeft.empty()) {
    EXPECT_FALSE(fs::exists(listPath));
  } else {
    Json::Value left = ReadJson(listPath);
    ASSERT_TRUE(left.isArray());
    ASSERT_EQ(left.size(), 1u) << testsupport::ReadHostFile(listPath);
    EXPECT_EQ(left[0]["package"], Json::Value(c.packageLeft));
  }
  EXPECT_TRUE(HasInOrder(log, {"no need update Ravlo and RavloDelta, now run launch.exe"}));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, SideNamesListTest,
    ::testing::Values(
        ListCase{"the updater's list naming what no replacement makes",
                 "update.leftovers",
                 {{"C:\\Users\\User\\notes.txt.new", "C:\\Users\\User\\notes.txt", Fate::Outside},
                  {Install + "..\\Common Files\\ravlo\\settings.json.new",
                   Install + "..\\Common Files\\ravlo\\settings.json", Fate::Outside},
                  {Install + "sub\\..\\ravlo.txt.new", Install + "ravlo.txt", Fate::Outside},
                  {Install + "a.txt.new", Install + "sub\\..\\a.txt", Fate::Outside},
                  {Install + "c.txt.new.", Install + "c.txt", Fate::Outside},
                  {Install + "update\\launch.exe", "", Fate::NoSideName},
                  {Install + "ravlo.exe", Install + "ravlo.exe.new", Fate::NoSideName},
                  {Install + "bin\\ravlo.dll.new", Install + "ravlo.dll", Fate::NoSideName},
                  {Install + "e.txt.new", Install + "e.txt", Fate::Taken},
                  {Install + "b.txt.old", Install + "b.txt", Fate::Taken}},
                 "",
                 {{"Users/User/notes.txt.new", "the user's notes"},
                  {WorkHost + "settings.json.new", "the work folder's"},
                  {InstallHost + "ravlo.txt.new", "the user's ravlo.txt.new"},
                  {InstallHost + "a.txt.new", "the user's a.txt.new"},
                  {InstallHost + "c.txt.new", "the user's c.txt.new"},
                  {InstallHost + "ravlo.exe", "the product"},
                  {InstallHost + "bin/ravlo.dll.new", "the user's"},
                  {InstallHost + "e.txt", "e"},
                  {InstallHost + "e.txt.new", "a copy a kill left"},
                  {InstallHost + "b.txt.old", "the old b.txt"}},
                 {InstallHost + "e.txt.new", InstallHost + "a.txt.new", InstallHost + "ravlo.exe"},
                 {{"Users/User/notes.txt.new", "the user's notes"},
                  {WorkHost + "settings.json.new", "the work folder's"},
                  {InstallHost + "ravlo.txt.new", "the user's ravlo.txt.new"},
                  {InstallHost + "a.txt.new", "the user's a.txt.new"},
                  {InstallHost + "c.txt.new", "the user's c.txt.new"},
                  {InstallHost + "ravlo.exe", "the product"},
                  {InstallHost + "bin/ravlo.dll.new", "the user's"},
                  {InstallHost + "e.txt", "e"},
                  {InstallHost + "b.txt", "the old b.txt"}},
                 {},
                 ""},
        ListCase{"the updater's list naming folders",
                 "update.leftovers",
                 {{Install + "data.new", Install + "data", Fate::NoSideName},
                  {Install + "logs.new", Install + "logs", Fate::NoSideName}},
                 "",
                 {{InstallHost + "data.new/inside.txt", "the user's"}, {InstallHost + "logs.new", "<folder>"}},
                 {},
                 {{InstallHost + "data.new/inside.txt", "the user's"}, {InstallHost + "logs.new", "<folder>"}},
                 {},
                 ""},
        ListCase{"the updater's list naming made folders outside",
                 "update.leftovers",
                 {{"C:\\Users\\User\\Empty", "", Fate::Outside, true},
                  {Install + "x\\..\\spare", "", Fate::Outside, true},
                  {Install + "made", "", Fate::Taken, true}},
                 "",
                 {{"Users/User/Empty", "<folder>"},
                  {InstallHost + "spare", "<folder>"},
                  {InstallHost + "made", "<folder>"}},
                 {},
                 {{"Users/User/Empty", "<folder>"}, {InstallHost + "spare", "<folder>"}},
                 {},
                 ""},
        ListCase{"the updater's list naming a copy without its target",
                 "update.leftovers",
                 {{Install + "notes.new", "", Fate::NoSideName}},
                 "",
                 {{InstallHost + "notes.new", "the user's notes.new"}},
                 {},
                 {{InstallHost + "notes.new", "the user's notes.new"}},
                 {},
                 ""},
        ListCase{"the updater's list naming a shortened copy of a short name",
                 "update.leftovers",
                 {{Install + "ra~1.new", Install + "ravlo.txt", Fate::NoSideName}},
                 "",
                 {{InstallHost + "ra~1.new", "the user's ra~1.new"}},
                 {},
                 {{InstallHost + "ra~1.new", "the user's ra~1.new"}},
                 {},
                 ""},
        ListCase{"the installer's list naming what no replacement makes",
                 "install.leftovers",
                 {{"C:\\Users\\User\\notes.txt.new", "C:\\Users\\User\\notes.txt", Fate::Outside},
                  {Install + "update\\..\\ravlo.txt.new", Install + "ravlo.txt", Fate::Outside},
                  {Install + "update\\unins.exe", Install + "update\\unins.exe.new", Fate::NoSideName},
                  {Install + "e.txt.new1", Install + "e.txt", Fate::Taken}},
                 "",
                 {{"Users/User/notes.txt.new", "the user's notes"},
                  {InstallHost + "ravlo.txt.new", "the user's ravlo.txt.new"},
                  {InstallHost + "e.txt", "e"},
                  {InstallHost + "e.txt.new1", "a copy a kill left"}},
                 {InstallHost + "e.txt.new1"},
                 {{"Users/User/notes.txt.new", "the user's notes"},
                  {InstallHost + "ravlo.txt.new", "the user's ravlo.txt.new"},
                  {InstallHost + "e.txt", "e"}},
                 {},
                 ""},
        ListCase{"the installer's list with its package",
                 "install.leftovers",
                 {{Install + "e.txt.new", Install + "e.txt", Fate::Taken}},
                 "",
                 {{InstallHost + "e.txt", "e"},
                  {InstallHost + "e.txt.new", "a copy a kill left"},
                  {WorkHost + "ravlo_2.7z", "7z\xBC\xAF\x27\x1C part of a download"}},
                 {InstallHost + "e.txt.new"},
                 {{InstallHost + "e.txt", "e"}, {WorkHost + "ravlo_2.7z", "7z\xBC\xAF\x27\x1C part of a download"}},
                 {},
                 "C:\\Program Files (x86)\\Common Files\\ravlo\\ravlo_2.7z"},
        ListCase{"the updater's list as an object",
                 "update.leftovers",
                 {},
                 "{\"path\": \"C:\\\\Program Files (x86)\\\\ravlo\\\\e.txt.new\", "
                 "\"target\": \"C:\\\\Program Files (x86)\\\\ravlo\\\\e.txt\"}",
                 {{InstallHost + "e.txt.new", "listed in no list"}},
                 {},
                 {{InstallHost + "e.txt.new", "listed in no list"}},
                 {"update.leftovers is not a list of names: removed."},
                 ""},
        ListCase{"the installer's list cut short",
                 "install.leftovers",
                 {},
                 "[{\"path\": \"C:\\\\Program Files (x86)\\\\ravlo\\\\e.txt.new\", \"tar",
                 {{InstallHost + "e.txt.new", "listed in no list"}},
                 {},
                 {{InstallHost + "e.txt.new", "listed in no list"}},
                 {"install.leftovers is not a list of names: removed."},
                 ""}),
    testsupport::CaseName());

// While an installer runs (it holds the named mutex "VantorixTool"; here
// the test holds it) its list is left as it is, the copies it names too,
// whereas the updater's own list is taken; once the installer has ended,
// the next start takes the installer's list.
TEST_F(SideNamesTest, TheInstallersListWaitsWhileAnInstallerRuns) {
  WriteProductFiles(
      {{"a.txt", "a"}, {"a.txt.new", "the installer's copy"}, {"b.txt", "b"}, {"b.txt.new", "the updater's copy"}});
  const std::string installList =
      R"([{"path": "C:\\Program Files (x86)\\ravlo\\a.txt.new", "target": "C:\\Program Files (x86)\\ravlo\\a.txt"}])";
  testsupport::WriteHostFile(WorkDir() + "/install.leftovers", installList);
  testsupport::WriteHostFile(
      UpdateList(),
      R"([{"path": "C:\\Program Files (x86)\\ravlo\\b.txt.new", "target": "C:\\Program Files (x86)\\ravlo\\b.txt"}])");
  WriteCatalogue({1, "", ""}, {1, "", ""}, {1, "", ""});

  HANDLE installer = CreateMutexW(NULL, FALSE, L"VantorixTool");
  ASSERT_NE(installer, (HANDLE)NULL);
  ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  RunToTheEnd();
  EXPECT_EQ(testsupport::ReadHostFile(WorkDir() + "/install.leftovers"), installList);
  EXPECT_EQ(testsupport::ReadHostFile(InstallDir() + "/a.txt.new"), "the installer's copy");
  EXPECT_FALSE(fs::exists(InstallDir() + "/b.txt.new"));
  EXPECT_FALSE(fs::exists(UpdateList()));

  CloseHandle(installer);
  RunToTheEnd();
  EXPECT_FALSE(fs::exists(WorkDir() + "/install.leftovers"));
  EXPECT_FALSE(fs::exists(InstallDir() + "/a.txt.new"));
  EXPECT_EQ(testsupport::ReadHostFile(InstallDir() + "/a.txt"), "a");
}

}  // namespace
}  // namespace updatertest
