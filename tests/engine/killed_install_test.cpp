// What one install leaves for the next: entries of the user's that bear the
// names new files take beside their targets, an install killed while it
// unpacks or moves, a download cut short, and packages whose own names are
// such names or as long as a name may be. Each install after them goes
// through and leaves nothing beside the installed files.
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "case_name.h"
#include "engine_fixture.h"
#include "small_drive.h"
#include "standin_process.h"

namespace {

namespace fs = std::filesystem;

using enginetest::HostFileExists;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

const int WaitMs = 120000;

// What an install copies into <install dir>\update\ besides the package.
const std::set<std::string> UpdaterFiles = {"update/7z.dll",     "update/launch.exe",   "update/unins.exe",
                                            "update/update.exe", "update/channel.json", "update/skin/skin.zip"};

// Whether a file name ends as a name beside a target does: ".new" and any
// digits ("x.new", "x.new12", a shortened "xxx~1.new").
bool SideLike(const std::string& name) {
  const std::string::size_type dot = name.rfind(".new");
  return dot != std::string::npos && dot > 0 && name.find_first_not_of("0123456789", dot + 4) == std::string::npos;
}

// The regular files below a host folder, by relative path.
std::set<std::string> FilesBelow(const std::string& folder) {
  std::set<std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file())
      files.insert(fs::relative(it->path(), folder).string());
  }
  return files;
}

// The folders below a host folder, by relative path.
std::set<std::string> FoldersBelow(const std::string& folder) {
  std::set<std::string> folders;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_directory())
      folders.insert(fs::relative(it->path(), folder).string());
  }
  return folders;
}

// The folders a set of files needs, by relative path.
std::set<std::string> FoldersOf(const std::set<std::string>& files) {
  std::set<std::string> folders;
  for (const std::string& file : files)
    for (fs::path parent = fs::path(file).parent_path(); !parent.empty(); parent = parent.parent_path())
      folders.insert(parent.string());
  return folders;
}

// The entries (files and folders) below a host folder named like side names.
std::set<std::string> SideLikeBelow(const std::string& folder) {
  std::set<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (SideLike(it->path().filename().string()))
      found.insert(fs::relative(it->path(), folder).string());
  }
  return found;
}

bool ReadOnly(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0;
}

long long HostFileSize(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// Bytes of four letters in random order: they pack to about a quarter and
// take the archive library a while to unpack.
std::string Letters(size_t size, unsigned seed) {
  std::string bytes = testsupport::UnshrinkableBytes(size, seed);
  for (char& c : bytes)
    c = static_cast<char>('a' + (static_cast<unsigned char>(c) & 3));
  return bytes;
}

std::string Joined(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names)
    text += " " + name;
  return text;
}

std::string Header(const Json::Value& request, const std::string& name) {
  for (const Json::Value& header : request["headers"])
    if (strcasecmp(header[0].asCString(), name.c_str()) == 0)
      return header[1].asString();
  return "<missing>";
}

// Waits on host folders for entries made, written, renamed into them or
// grown (inotify), handing each event to the caller.
class FolderWatch {
 public:
  FolderWatch() : fd_(::inotify_init1(IN_CLOEXEC)) {}
  ~FolderWatch() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  bool Add(const std::string& folder) {
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MODIFY);
    if (wd < 0)
      return false;
    folders_[wd] = folder;
    return true;
  }

  // Hands each event (folder, entry name, mask) to `seen` until it gives
  // true; false when none does in time.
  bool Await(const std::function<bool(const std::string&, const std::string&, uint32_t)>& seen, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0)
        return false;
      pollfd watched = {fd_, POLLIN, 0};
      if (::poll(&watched, 1, static_cast<int>(left)) <= 0)
        continue;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        auto folder = folders_.find(event->wd);
        if (folder != folders_.end() && event->len > 0 && seen(folder->second, event->name, event->mask))
          return true;
      }
    }
  }

 private:
  int fd_;
  std::map<int, std::string> folders_;
};

class NextInstallTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteMachineJson(R"({"network": true})");
  }

  // The host path of a Windows path on drive C.
  std::string HostOf(const std::string& windowsPath) const {
    std::string host = DriveC() + "/" + windowsPath.substr(3);
    for (char& c : host)
      if (c == '\\')
        c = '/';
    while (!host.empty() && host.back() == '/')
      host.pop_back();
    return host;
  }

  Json::Value Install(const std::string& installPath = "") {
    if (installPath.empty())
      return RunHost({"install"});
    return RunHost({"install", "--install-path", installPath});
  }

  // Starts the engine host's install without waiting for it.
  bool StartInstall(testsupport::StandinProcess& host) {
    return host.Start(SetupDir() + "/engine_host", {"install"}) && host.Pid() > 0;
  }

  // What the work folder holds besides the install logs and the record.
  std::set<std::string> WorkDirEntries() const {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(WorkDir(), error)) {
      const std::string name = entry.path().filename().string();
      if (!(name.rfind("Install", 0) == 0 && entry.path().extension() == ".log") && name != "RavloInstall.dat")
        names.insert(name);
    }
    return names;
  }

  std::string ListPath() const { return WorkDir() + "/install.leftovers"; }

  // install.leftovers, parsed; null when there is none.
  Json::Value Leftovers() const {
    Json::Value list;
    if (!HostFileExists(ListPath()))
      return list;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(ReadHostFile(ListPath()), list)) << ReadHostFile(ListPath());
    return list;
  }

  // Every file of `files` holds its bytes below `folder`, and the folder
  // holds no other file but the updater's.
  void ExpectInstalledWhole(const std::string& folder, const std::map<std::string, std::string>& files) const {
    std::set<std::string> expected = UpdaterFiles;
    for (const auto& file : files) {
      expected.insert(file.first);
      EXPECT_TRUE(ReadHostFile(folder + "/" + file.first) == file.second) << file.first << " byte for byte";
    }
    const std::set<std::string> found = FilesBelow(folder);
    std::set<std::string> extra, missing;
    for (const std::string& name : found)
      if (!expected.count(name))
        extra.insert(name);
    for (const std::string& name : expected)
      if (!found.count(name))
        missing.insert(name);
    EXPECT_TRUE(extra.empty()) << "left in the install folder:" << Joined(extra);
    EXPECT_TRUE(missing.empty()) << "missing:" << Joined(missing);
  }

  // The folder holds no folder but those its files need.
  void ExpectNoOtherFolder(const std::string& folder) const {
    const std::set<std::string> needed = FoldersOf(FilesBelow(folder));
    std::set<std::string> extra;
    for (const std::string& name : FoldersBelow(folder))
      if (!needed.count(name))
        extra.insert(name);
    EXPECT_TRUE(extra.empty()) << "folders left in the install folder:" << Joined(extra);
  }
};

// ---- entries of the user's named like side names ----

enum class Earlier { None, File, RegisteredHere, RegisteredElsewhere };

struct EntryCase {
  std::string name;
  Earlier earlier;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

class SideNamedEntryTest : public NextInstallTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(SideNamedEntryTest, KeepTheirBytesAndTheInstallGoesThrough) {
  const EntryCase& c = GetParam();
  const std::string install = InstallDir();
  const std::string elsewhere = "C:\\Apps\\ravlo\\";
  if (c.earlier == Earlier::RegisteredHere) {
    // Registered without a record (no shortcut, nothing run later): its
    // removal has nothing to go by and the folder stays as it is.
    MakePackage("main_1.0.6.7z", {{"a.txt", "a 1"}, {"only-in-1.txt", "1"}});
    ASSERT_EQ(Install()["install"].asInt(), 0) << ReadLogs();
  } else if (c.earlier == Earlier::RegisteredElsewhere) {
    // Recorded with its shortcut: the next install removes that folder
    // whole before it installs here.
    WriteInstallJson("[]", R"([{"id": "desktop", "location": "%DESKTOP%", "icon": "a.txt", "name": "Vantorix"}])");
    MakePackage("main_1.0.6.7z", {{"a.txt", "a 1"}, {"only-in-1.txt", "1"}});
    ASSERT_EQ(Install(elsewhere)["install"].asInt(), 0) << ReadLogs();
    ASSERT_TRUE(HostFileExists(WorkDir() + "/RavloInstall.dat"));
  } else if (c.earlier == Earlier::File) {
    WriteHostFile(install + "/a.txt", "a 1");
  }
  // The user's entries, under the names the new files would take first.
  const std::map<std::string, std::string> entries = {{"a.txt.new", "the user's a.txt.new"},
                                                      {"a.txt.new1", "the user's read-only a.txt.new1"},
                                                      {"c.txt.new/kept.txt", "in the user's folder c.txt.new"},
                                                      {"d/e.txt.new", "the user's e.txt.new"}};
  for (const auto& entry : entries)
    WriteHostFile(install + "/" + entry.first, entry.second);
  ASSERT_EQ(::chmod((install + "/a.txt.new1").c_str(), 0444), 0);
  fs::create_directories(install + "/b.txt.new");

  const std::map<std::string, std::string> files = {
      {"a.txt", "a 2"}, {"b.txt", "b 2"}, {"c.txt", "c 2"}, {"d/e.txt", "e 2"}, {"d/e.txt.new1", "e new1 2"}};
  MakePackage("main_1.0.7.7z", files);
  Json::Value reply = Install();
  EXPECT_EQ(reply["install"].asInt(), 0) << reply << ReadLogs();

  for (const auto& file : files)
    EXPECT_EQ(ReadHostFile(install + "/" + file.first), file.second) << file.first;
  for (const auto& entry : entries)
    EXPECT_EQ(ReadHostFile(install + "/" + entry.first), entry.second) << entry.first;
  EXPECT_TRUE(ReadOnly(install + "/a.txt.new1")) << "still read-only";
  EXPECT_TRUE(fs::is_directory(install + "/b.txt.new") && fs::is_empty(install + "/b.txt.new"));
  EXPECT_EQ(SideLikeBelow(install),
            (std::set<std::string>{"a.txt.new", "a.txt.new1", "b.txt.new", "c.txt.new", "d/e.txt.new", "d/e.txt.new1"}))
      << "only the user's entries and the package's own file bear such names";
  EXPECT_FALSE(HostFileExists(ListPath())) << ReadHostFile(ListPath());
  EXPECT_EQ(WorkDirEntries(), std::set<std::string>{});
  if (c.earlier == Earlier::RegisteredElsewhere) {
    EXPECT_FALSE(HostFileExists(HostOf(elsewhere))) << "the earlier installation is removed";
  }
}

INSTANTIATE_TEST_SUITE_P(Traces, SideNamedEntryTest,
                         ::testing::Values(EntryCase{"fresh folder", Earlier::None},
                                           EntryCase{"beside an earlier file", Earlier::File},
                                           EntryCase{"registered here without a record", Earlier::RegisteredHere},
                                           EntryCase{"registered elsewhere and removed first",
                                                     Earlier::RegisteredElsewhere}),
                         testsupport::CaseName());

// ---- an install killed before its end ----

// Where the install is when it is killed.
enum class Moment {
  Unpacking,      // into the work folder, nothing beside the targets yet
  BesideTargets,  // new files beside their targets, no target replaced
  OverTargets,    // some targets replaced, some new files still beside
};

struct KillCase {
  std::string name;
  Moment moment;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

// About 30 MB unpacked: 1,500 files of about 9 KB (two read-only, some in
// folders) and one of 16 MB.
std::map<std::string, std::string> LargePackage(unsigned version) {
  std::map<std::string, std::string> files;
  files["big.bin"] = Letters(16 << 20, version);
  for (unsigned i = 0; i < 1500; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, i < 1200 ? "f%04u.dat" : "sub/g%04u.dat", i);
    files[name] = testsupport::UnshrinkableBytes(8700 + i % 600, version * 10000 + i);
  }
  files["f0000.dat"] = enginetest::ReadOnlyMark + files["f0000.dat"];
  files["sub/g1499.dat"] = enginetest::ReadOnlyMark + files["sub/g1499.dat"];
  return files;
}

// The bytes a package file holds once installed.
std::string Installed(const std::string& content) {
  const std::string mark = enginetest::ReadOnlyMark;
  return content.compare(0, mark.size(), mark) == 0 ? content.substr(mark.size()) : content;
}

class KilledInstallTest : public NextInstallTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KilledInstallTest, TheNextInstallLeavesNothingOfIt) {
  const Moment moment = GetParam().moment;
  const std::string install = InstallDir();
  const std::string unpacking = WorkDir() + "/main_1.0.7";
  // The files of an earlier installation, not registered: each is replaced.
  std::map<std::string, std::string> killed = LargePackage(2);
  for (const auto& file : killed)
    WriteHostFile(install + "/" + file.first, "old " + file.first);
  // Only the killed package has this folder; its files move last.
  killed["zz-extra/a.dat"] = "only in the killed package";
  killed["zz-extra/deeper/b.dat"] = "only in the killed package";
  MakePackage("main_1.0.7.7z", killed);
  fs::create_directories(WorkDir());

  FolderWatch watch;
  ASSERT_TRUE(watch.Add(WorkDir()));
  ASSERT_TRUE(watch.Add(install));
  testsupport::StandinProcess host;
  ASSERT_TRUE(StartInstall(host));
  const bool reached = watch.Await(
      [&](const std::string& folder, const std::string& name, uint32_t mask) {
        switch (moment) {
          case Moment::Unpacking:
            if (folder == WorkDir() && name == "main_1.0.7" && (mask & IN_ISDIR)) {
              watch.Add(unpacking);
              return !FilesBelow(unpacking).empty();
            }
            return folder == unpacking && !(mask & IN_ISDIR);
          case Moment::BesideTargets:
            return folder == install && (mask & IN_MOVED_TO) && SideLike(name);
          case Moment::OverTargets:
            return folder == install && (mask & IN_MOVED_TO) && !SideLike(name);
        }
        return false;
      },
      WaitMs);
  ::kill(host.Pid(), SIGSTOP);
  ASSERT_TRUE(reached) << "the moment never came\n" << ReadLogs();

  // The moment is the one meant, the host held in it.
  const std::set<std::string> unpacked = FilesBelow(unpacking);
  size_t replaced = 0;
  for (const auto& file : killed)
    replaced += ReadHostFile(install + "/" + file.first) == Installed(file.second) ? 1 : 0;
  const size_t beside = SideLikeBelow(install).size();
  const Json::Value listed = Leftovers();
  size_t listedNames = 0;
  bool packageListed = false;
  for (const Json::Value& entry : listed) {
    listedNames += entry.isMember("path") ? 1 : 0;
    packageListed = packageListed || entry["package"].asString() ==
                                         "C:\\Program Files (x86)\\Common Files\\ravlo\\main_1.0.7.7z";
  }
  EXPECT_TRUE(packageListed) << listed;
  SCOPED_TRACE("held with " + std::to_string(unpacked.size()) + " files in the unpacking folder, " +
               std::to_string(beside) + " beside their targets, " + std::to_string(replaced) + " targets replaced");
  switch (moment) {
    case Moment::Unpacking:
      EXPECT_LT(unpacked.size(), killed.size()) << "unpacking under way";
      EXPECT_GT(unpacked.size(), 0u);
      EXPECT_EQ(beside, 0u);
      EXPECT_EQ(listedNames, 0u);
      break;
    case Moment::BesideTargets:
      EXPECT_GT(beside, 0u);
      EXPECT_GT(unpacked.size(), 0u) << "some files not moved yet";
      EXPECT_EQ(replaced, 0u) << "no target is new yet";
      EXPECT_EQ(listedNames, killed.size());
      break;
    case Moment::OverTargets:
      EXPECT_GT(replaced, 0u);
      EXPECT_GT(beside, 0u) << "some new files still beside their targets";
      EXPECT_EQ(listedNames, killed.size());
      break;
  }
  ::kill(host.Pid(), SIGKILL);
  host.WaitExit();

  // A newer package under another name, run to its end.
  const std::map<std::string, std::string> newer = LargePackage(3);
  MakePackage("main_1.0.8.7z", newer);
  Json::Value reply = Install();
  EXPECT_EQ(reply["install"].asInt(), 0) << reply << ReadLogs();
  std::map<std::string, std::string> expected;
  for (const auto& file : newer)
    expected[file.first] = Installed(file.second);
  ExpectInstalledWhole(install, expected);
  ExpectNoOtherFolder(install);
  EXPECT_EQ(SideLikeBelow(install), std::set<std::string>{});
  EXPECT_EQ(WorkDirEntries(), std::set<std::string>{}) << "no package, no unpacking folder, no list";
}

INSTANTIATE_TEST_SUITE_P(Traces, KilledInstallTest,
                         ::testing::Values(KillCase{"while unpacking", Moment::Unpacking},
                                           KillCase{"with new files beside their targets", Moment::BesideTargets},
                                           KillCase{"with some targets replaced", Moment::OverTargets}),
                         testsupport::CaseName());

// ---- a download cut short ----

enum class Cut {
  ConnectionClosed,  // the service closes the connection mid-download
  InstallerKilled,   // the installer is killed while the download stalls
};

struct CutCase {
  std::string name;
  Cut cut;
  bool samePackage;  // the next install asks for the same package, else another
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutDownloadTest : public NextInstallTest, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutDownloadTest, TheNextInstallResumesOrRemovesIt) {
  const CutCase& c = GetParam();
  const long long cutAt = 1500000;
  // stdio's buffer of the download, whose bytes a kill loses.
  const long long unwritten = 256 * 1024;
  const std::map<std::string, std::string> first = {{"ravlo.exe", "main program 1"},
                                                    {"data/blob.bin", testsupport::UnshrinkableBytes(4 << 20, 1)}};
  MakePackage("main_1.0.7.7z", first);
  const std::string package = WorkDir() + "/main_1.0.7.7z";
  const long long packageSize = HostFileSize(Service().Dir() + "/main_1.0.7.7z");

  if (c.cut == Cut::ConnectionClosed) {
    Service().SetSwitches(R"({"download": {"closeAfter": )" + std::to_string(cutAt) + "}}");
    Json::Value reply = Install();
    EXPECT_EQ(reply["install"].asInt(), 1) << reply << ReadLogs();
  } else {
    Service().SetSwitches(R"({"download": {"stallAfter": )" + std::to_string(cutAt) + "}}");
    fs::create_directories(WorkDir());
    FolderWatch watch;
    ASSERT_TRUE(watch.Add(WorkDir()));
    testsupport::StandinProcess host;
    ASSERT_TRUE(StartInstall(host));
    const bool stalled = watch.Await(
        [&](const std::string&, const std::string& name, uint32_t) {
          return name == "main_1.0.7.7z" && HostFileSize(package) >= cutAt - unwritten;
        },
        WaitMs);
    ::kill(host.Pid(), SIGKILL);
    host.WaitExit();
    ASSERT_TRUE(stalled) << "the download never came to its stall\n" << ReadLogs();
  }
  const long long kept = HostFileSize(package);
  ASSERT_GT(kept, 0) << "the cut download keeps what it received";
  ASSERT_LT(kept, packageSize);
  if (c.cut == Cut::ConnectionClosed) {
    EXPECT_EQ(kept, cutAt);
  }
  EXPECT_EQ(Leftovers().size(), 1u) << "the package alone is listed";

  Service().SetSwitches("");
  std::map<std::string, std::string> next = first;
  if (!c.samePackage) {
    next = {{"ravlo.exe", "main program 2"}, {"data/blob.bin", testsupport::UnshrinkableBytes(3 << 20, 2)}};
    MakePackage("main_1.0.8.7z", next);
  }
  Json::Value reply = Install();
  EXPECT_EQ(reply["install"].asInt(), 0) << reply << ReadLogs();
  ExpectInstalledWhole(InstallDir(), next);
  const std::vector<Json::Value> downloads = Service().Requests("download");
  ASSERT_EQ(downloads.size(), 2u);
  if (c.samePackage) {
    EXPECT_EQ(downloads[1]["path"].asString(), "/files/main_1.0.7.7z");
    EXPECT_EQ(Header(downloads[1], "Range"), "bytes=" + std::to_string(kept) + "-") << "the download resumes";
  } else {
    EXPECT_EQ(downloads[1]["path"].asString(), "/files/main_1.0.8.7z");
    EXPECT_EQ(Header(downloads[1], "Range"), "<missing>");
  }
  EXPECT_FALSE(HostFileExists(package)) << "the cut package is removed";
  EXPECT_EQ(WorkDirEntries(), std::set<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Traces, CutDownloadTest,
    ::testing::Values(CutCase{"connection closed then the same package", Cut::ConnectionClosed, true},
                      CutCase{"connection closed then another package", Cut::ConnectionClosed, false},
                      CutCase{"installer killed in a stall then the same package", Cut::InstallerKilled, true},
                      CutCase{"installer killed in a stall then another package", Cut::InstallerKilled, false}),
    testsupport::CaseName());

// ---- package names that are side names or as long as a name may be ----

struct NamesCase {
  std::string name;
  std::string installPath;  // a Windows path with its trailing backslash
};

void PrintTo(const NamesCase& c, std::ostream* os) { *os << c.name; }

// The package's names: side names of its own files, and names that end
// their final paths at 259 characters below a folder of `folderLength`.
std::vector<std::string> NearestLegalNames(size_t folderLength) {
  const size_t longest = 259 - folderLength;
  const std::string m(longest - 5, 'm');
  const std::string q(longest - 6, 'q');
  return {"x", "x.new", "x.new1", "sub/x", "sub/x.new", "sub/x.new1",
          std::string(longest - 4, 'n') + ".txt",
          // Beside these, "m...m.new2" and the shortened "m...m~1.new", "~2.new".
          m, m + ".new", m + ".new1",
          // The first shortened name beside the one is the other's name.
          q + "~1.new", q + "zzzzzz"};
}

class NearestLegalNamesTest : public NextInstallTest, public ::testing::WithParamInterface<NamesCase> {};

TEST_P(NearestLegalNamesTest, InstallWholeAgainAndAgain) {
  const NamesCase& c = GetParam();
  const std::string install = HostOf(c.installPath);
  // The second install replaces every file the first put there.
  for (unsigned version = 1; version <= 2; ++version) {
    SCOPED_TRACE("install " + std::to_string(version));
    std::map<std::string, std::string> files;
    for (const std::string& name : NearestLegalNames(c.installPath.size()))
      files[name] = name + " " + std::to_string(version);
    MakePackage("main_1.0." + std::to_string(6 + version) + ".7z", files);
    Json::Value reply = Install(c.installPath);
    EXPECT_EQ(reply["install"].asInt(), 0) << reply << ReadLogs();
    ExpectInstalledWhole(install, files);
    ExpectNoOtherFolder(install);
    EXPECT_FALSE(HostFileExists(ListPath())) << ReadHostFile(ListPath());
    EXPECT_EQ(WorkDirEntries(), std::set<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Traces, NearestLegalNamesTest,
    ::testing::Values(NamesCase{"254-character names in a short folder", "C:\\r\\"},
                      NamesCase{"259-character paths in the default folder", "C:\\Program Files (x86)\\ravlo\\"}),
    testsupport::CaseName());

}  // namespace
