// Unpacking a package into the product: each package either installs
// completely or fails with the unpacking code and the log line that says
// why; either way the work directory keeps no extraction tree and no
// package, and the next install of a good package succeeds.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <json/json.h>

#include "case_name.h"
#include "engine_fixture.h"
#include "log_lines.h"
#include "standin_process.h"

namespace {

namespace fs = std::filesystem;

using enginetest::HostFileExists;
using testsupport::ReadHostFile;

// The folder names of a path `depth` levels deep, each `width` characters.
std::string DeepFolders(int depth, size_t width) {
  std::string path;
  for (int i = 0; i < depth; ++i)
    path += std::string(width, static_cast<char>('a' + i % 26)) + "/";
  return path;
}

// An install folder whose full Windows path, with its trailing backslash,
// is `length` characters long: C:\Apps\ddd...\ravlo\.
std::string InstallPathOfLength(size_t length) {
  const std::string head = "C:\\Apps\\";
  const std::string tail = "\\ravlo\\";
  return head + std::string(length - head.size() - tail.size(), 'd') + tail;
}

// The host path of a Windows path on drive C.
std::string HostOf(const std::string& root, const std::string& windowsPath) {
  std::string host = root + "/drive_c/" + windowsPath.substr(3);
  for (char& c : host)
    if (c == '\\')
      c = '/';
  return host;
}

struct UnpackCase {
  std::string name;
  std::map<std::string, std::string> files;  // the package
  int code;                                   // 0 installed, 2 unpacking failed
  std::string logLine;                        // the failure's line
  std::vector<std::string> landed;            // below the install folder, after a success
  std::vector<std::string> absent;            // never in the install folder
  std::string installPath = "";               // empty: the configured one
  std::string nextLogLine = "";               // the line right after the failure's, when given
};

void PrintTo(const UnpackCase& c, std::ostream* os) { *os << c.name; }

class UnpackTest : public enginetest::EngineTest, public ::testing::WithParamInterface<UnpackCase> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteMachineJson(R"({"network": true})");
  }
  void TearDown() override {
    running_.reset();  // killed and reaped
    EngineTest::TearDown();
  }

  // What the work directory holds besides the install logs (these installs
  // write no record: nothing to run later, no shortcut).
  std::vector<std::string> WorkDirEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(WorkDir())) {
      std::string name = entry.path().filename().string();
      if (!(name.rfind("Install", 0) == 0 && entry.path().extension() == ".log"))
        names.push_back(name);
    }
    return names;
  }

  Json::Value Install(const std::string& installPath) {
    if (installPath.empty())
      return RunHost({"install"});
    return RunHost({"install", "--install-path", installPath});
  }

  std::unique_ptr<testsupport::StandinProcess> running_;
};

TEST_P(UnpackTest, InstallsWhollyOrFailsCleanly) {
  const UnpackCase& c = GetParam();
  const std::string installDir = c.installPath.empty() ? InstallDir() : HostOf(Root(), c.installPath);
  MakePackage("main_1.0.7.7z", c.files);
  if (c.name == "leftover of an unpacking cut short") {
    // A run killed while it unpacked left its folder behind, a file of it
    // read-only (as a package may mark one), which Windows does not delete
    // before the attribute is cleared.
    testsupport::WriteHostFile(WorkDir() + "/main_1.0.7/stale.txt", "from an earlier attempt");
    testsupport::WriteHostFile(WorkDir() + "/main_1.0.7/old/gone.txt", "from an earlier attempt");
    ASSERT_EQ(::chmod((WorkDir() + "/main_1.0.7/old/gone.txt").c_str(), 0444), 0);
  } else if (c.name == "folder where a file goes") {
    testsupport::WriteHostFile(installDir + "/ravlo.exe/kept.txt", "a folder of the user's");
  } else if (c.name == "main program running") {
    std::string program = installDir + "/ravlo.exe";
    enginetest::CopyHostFile(enginetest::StandinPath("ravlo.exe"), program);
    running_ = std::make_unique<testsupport::StandinProcess>();
    ASSERT_TRUE(running_->Start(program, {"--stay"}, "", true));
  }

  Json::Value reply = Install(c.installPath);
  EXPECT_EQ(reply["install"].asInt(), c.code) << reply << ReadLogs();
  std::vector<std::string> log = testsupport::LogMessages(ReadLogs());
  if (c.code == 0) {
    for (const std::string& file : c.landed) {
      EXPECT_TRUE(HostFileExists(installDir + "/" + file)) << file;
      auto packed = c.files.find(file);
      if (packed != c.files.end()) {
        EXPECT_TRUE(ReadHostFile(installDir + "/" + file) == packed->second) << file << " byte for byte";
      }
    }
  } else {
    auto at = std::find(log.begin(), log.end(), c.logLine);
    EXPECT_NE(at, log.end()) << ReadLogs();
    if (!c.nextLogLine.empty() && at != log.end()) {
      ASSERT_NE(at + 1, log.end()) << ReadLogs();
      EXPECT_EQ(*(at + 1), c.nextLogLine);
    }
    EXPECT_EQ(std::find(log.begin(), log.end(), "unzip package complete ."), log.end());
    std::vector<Json::Value> forms = Service().Requests("install");
    ASSERT_EQ(forms.size(), 1u);
    EXPECT_NE(forms[0]["body"].asString().find("errorCode=2&errorMsg=解压失败&"), std::string::npos)
        << forms[0]["body"];
  }
  EXPECT_EQ(WorkDirEntries(), std::vector<std::string>{}) << "no partial tree, no package";
  for (const std::string& file : c.absent)
    EXPECT_FALSE(HostFileExists(installDir + "/" + file)) << file;
  // No new file is left beside its target.
  if (fs::exists(installDir)) {
    for (const auto& entry : fs::recursive_directory_iterator(installDir)) {
      const std::string relative = entry.path().string().substr(installDir.size() + 1);
      if (relative.find(".new") != std::string::npos) {
        EXPECT_TRUE(c.code == 0 && c.files.count(relative)) << relative;
      }
    }
  }
  if (running_) {
    EXPECT_TRUE(ReadHostFile(installDir + "/ravlo.exe") == ReadHostFile(enginetest::StandinPath("ravlo.exe")))
        << "the running program is left as it was";
  }

  // The next install of a good package under the same name succeeds and
  // brings nothing of the failed one.
  running_.reset();
  MakePackage("main_1.0.7.7z", {{"next/good.txt", "good"}});
  reply = Install(c.installPath);
  EXPECT_EQ(reply["install"].asInt(), 0) << reply << ReadLogs();
  EXPECT_EQ(ReadHostFile(installDir + "/next/good.txt"), "good");
  for (const std::string& file : c.absent)
    EXPECT_FALSE(HostFileExists(installDir + "/" + file)) << file;
  EXPECT_EQ(WorkDirEntries(), std::vector<std::string>{});
}

const std::string DeepItem = DeepFolders(14, 19) + "f.txt";
const std::string DefaultInstallPath = "C:\\Program Files (x86)\\ravlo\\";

// The Windows form of a relative package path.
std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// An item whose final path in the default install folder has `length`
// characters, under three folders of 50 as a node_modules tree has them.
// Unpacked beside the package in the work directory, it lies deeper than
// MAX_PATH there.
std::string ItemOfFinalLength(size_t length) {
  const std::string folders = "resources/app/node_modules/" + DeepFolders(3, 50);
  return folders + std::string(length - DefaultInstallPath.size() - folders.size() - 3, 'z') + ".js";
}

// What the check before the move logs for a final path it refuses (the
// log keeps the first 1023 characters of a message).
std::string CannotBePlaced(const std::string& windowsPath, int error) {
  return (windowsPath + " cannot be placed (error " + std::to_string(error) + "), nothing is moved.").substr(0, 1023);
}

INSTANTIATE_TEST_SUITE_P(
    Packages, UnpackTest,
    ::testing::Values(
        UnpackCase{"a few files then a bad name",
                   {{"a.txt", "a"}, {"b.txt", "b"}, {"c/d.txt", "d"}, {"z/bad?name.txt", "never"}},
                   2,
                   "SevenZip Extract Error",
                   {},
                   {"a.txt", "b.txt", "c/d.txt"},
                   "",
                   "Extract archive: item \"z/bad?name.txt\": HRESULT = 0x8007007B"},
        UnpackCase{"item ending at 259 characters",
                   {{"ravlo.exe", "main program"}, {ItemOfFinalLength(259), "deep"}},
                   0,
                   "",
                   {"ravlo.exe", ItemOfFinalLength(259)},
                   {}},
        UnpackCase{"item ending at 260 characters",
                   {{"ravlo.exe", "main program"}, {ItemOfFinalLength(260), "too deep"}},
                   2,
                   CannotBePlaced(DefaultInstallPath + Backslashed(ItemOfFinalLength(260)), 206),
                   {},
                   {"ravlo.exe", "resources"}},
        UnpackCase{"leftover of an unpacking cut short",
                   {{"ravlo.exe", "main program"}, {"old/new.txt", "new"}},
                   0,
                   "",
                   {"ravlo.exe", "old/new.txt"},
                   {"stale.txt", "old/gone.txt"}},
        UnpackCase{"folder where a file goes",
                   {{"ravlo.exe", "main program"}},
                   2,
                   CannotBePlaced("C:\\Program Files (x86)\\ravlo\\ravlo.exe", 5),
                   {},
                   {}},
        UnpackCase{"main program running",
                   {{"ravlo.exe", "main program"}, {"readme.txt", "new"}},
                   2,
                   "C:\\Program Files (x86)\\ravlo\\ravlo.exe cannot be replaced now (error 32), nothing is moved.",
                   {},
                   {}},
        UnpackCase{"item under 14 folders of 19 characters",
                   {{"ravlo.exe", "main program"}, {DeepItem, "deep"}},
                   2,
                   CannotBePlaced(DefaultInstallPath + Backslashed(DeepItem), 206),
                   {},
                   {"ravlo.exe", DeepItem}},
        UnpackCase{"item 1000 levels deep",
                   {{"ravlo.exe", "main program"}, {DeepFolders(1000, 1) + "f.txt", "deep"}},
                   2,
                   CannotBePlaced(DefaultInstallPath + Backslashed(DeepFolders(1000, 1) + "f.txt"), 206),
                   {},
                   {"ravlo.exe", "a"}},
        UnpackCase{"trailing blank in a folder name",
                   {{"dirb /f.txt", "in dirb"}},
                   0,
                   "",
                   {"dirb/f.txt"},
                   {"dirb /f.txt"}},
        // A name that reaches a device holds no file on Windows: the check
        // refuses it before anything moves.
        UnpackCase{"device name among the items",
                   {{"a1.txt", "a1"}, {"aux", "device"}, {"ravlo.exe", "main program"}},
                   2,
                   CannotBePlaced(DefaultInstallPath + "aux", 123),
                   {},
                   {"a1.txt", "aux", "ravlo.exe"}},
        UnpackCase{"device name with an extension",
                   {{"a1.txt", "a1"}, {"con.txt", "device"}},
                   2,
                   CannotBePlaced(DefaultInstallPath + "con.txt", 123),
                   {},
                   {"a1.txt", "con.txt"}},
        UnpackCase{"device-named folder",
                   {{"a1.txt", "a1"}, {"Lpt1/x.txt", "in a device"}},
                   2,
                   CannotBePlaced(DefaultInstallPath + "Lpt1\\x.txt", 123),
                   {},
                   {"a1.txt", "Lpt1"}},
        // The nearest legal names: no device, a name with a leading dot, and
        // a file beside which the new copy of another lies until it replaces it.
        UnpackCase{"names near device names and side names",
                   {{"auxiliary.txt", "1"}, {"console.txt", "2"}, {"com10.txt", "3"}, {".profile", "4"},
                    {".bin/prep.exe", "5"}, {"x", "6"}, {"x.new", "7"}, {"x.new1", "8"}},
                   0,
                   "",
                   {"auxiliary.txt", "console.txt", "com10.txt", ".profile", ".bin/prep.exe", "x", "x.new", "x.new1"},
                   {"x.new2"}},
        // The folder passes the path check; the item goes past MAX_PATH below it.
        UnpackCase{"item too long for a deep install folder",
                   {{"ravlo.exe", "main program"}, {"sub/" + std::string(30, 'n') + ".txt", "long"}},
                   2,
                   CannotBePlaced(InstallPathOfLength(230) + "sub\\" + std::string(30, 'n') + ".txt", 206),
                   {},
                   {"ravlo.exe", "sub/" + std::string(30, 'n') + ".txt"},
                   InstallPathOfLength(230)},
        // The deepest install folder the updater's own files fit below: the
        // path check passes it (environment_test), and it installs whole.
        UnpackCase{"deepest install folder",
                   {{"ravlo.exe", "main program"}, {"config/settings.ini", "[ui]"}},
                   0,
                   "",
                   {"ravlo.exe", "config/settings.ini", "update/skin/skin.zip", "update/update.exe",
                    "update/channel.json"},
                   {},
                   InstallPathOfLength(236)}),
    testsupport::CaseName());

}  // namespace
