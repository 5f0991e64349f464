// Installing onto a drive that fills up while the package is moved into the
// install folder: the install fails as an unpacking failure whose log line
// names the file that did not fit, nothing of the package stays in the
// folder (no file, no half-copied name, no folder the step made), and once
// the drive has room the same install goes through.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "case_name.h"
#include "engine_fixture.h"
#include "log_lines.h"
#include "small_drive.h"

namespace {

namespace fs = std::filesystem;

using testsupport::ReadHostFile;

const uint64_t MiB = 1 << 20;
const char InstallPath[] = "D:\\ravlo\\";

using testsupport::UnshrinkableBytes;

std::string Names(const std::map<std::string, std::string>& tree) {
  std::string names;
  for (const auto& entry : tree)
    names += " " + entry.first;
  return names;
}

std::string Backslashed(std::string path) {
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

struct FullDriveCase {
  std::string name;
  uint64_t driveBytes;                        // size of D:
  std::map<std::string, std::string> files;   // the package
  std::vector<std::string> mayNotFit;         // the log names one of these
};

void PrintTo(const FullDriveCase& c, std::ostream* os) { *os << c.name; }

class InstallOnFullDriveTest : public enginetest::EngineTest, public ::testing::WithParamInterface<FullDriveCase> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteMachineJson(R"({"network": true})");
  }
};

TEST_P(InstallOnFullDriveTest, LeavesNothingOfThePackageUntilThereIsRoom) {
  const FullDriveCase& c = GetParam();
  testsupport::SmallDrive drive(Root(), 'd', c.driveBytes);
  if (!drive.Mounted())
    GTEST_SKIP() << drive.Reason();
  const std::string installDir = drive.Path() + "/ravlo";
  // The user's own file, in a folder the package fills too: it stays.
  testsupport::WriteHostFile(installDir + "/config/user.ini", "[user]\n");
  const std::map<std::string, std::string> before = testsupport::HostTree(installDir);
  MakePackage("main_1.0.7.7z", c.files);

  Json::Value reply = RunHost({"install", "--install-path", InstallPath});
  EXPECT_EQ(reply["install"].asInt(), 2) << reply << ReadLogs();
  const std::vector<std::string> log = testsupport::LogMessages(ReadLogs());
  std::vector<std::string> named;
  for (const std::string& file : c.mayNotFit) {
    const std::string line =
        "failed to move extracted file: " + std::string(InstallPath) + Backslashed(file) + ", errorCode: 112 .";
    if (std::find(log.begin(), log.end(), line) != log.end())
      named.push_back(file);
  }
  EXPECT_EQ(named.size(), 1u) << "one line names the file that did not fit\n" << ReadLogs();
  EXPECT_EQ(std::find(log.begin(), log.end(), "unzip package complete ."), log.end());
  const std::map<std::string, std::string> after = testsupport::HostTree(installDir);
  EXPECT_TRUE(after == before) << "the install folder holds:" << Names(after);
  std::vector<Json::Value> forms = Service().Requests("install");
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_NE(forms[0]["body"].asString().find("errorCode=2&errorMsg=解压失败&"), std::string::npos) << forms[0]["body"];

  // With room on the drive the same package installs, byte for byte.
  ASSERT_TRUE(drive.Resize(64 * MiB));
  reply = RunHost({"install", "--install-path", InstallPath});
  EXPECT_EQ(reply["install"].asInt(), 0) << reply << ReadLogs();
  for (const auto& file : c.files)
    EXPECT_TRUE(ReadHostFile(installDir + "/" + file.first) == file.second) << file.first;
  EXPECT_EQ(ReadHostFile(installDir + "/config/user.ini"), "[user]\n");
  for (const auto& entry : testsupport::HostTree(installDir))
    EXPECT_FALSE(entry.first.size() > 4 && entry.first.substr(entry.first.size() - 4) == ".new") << entry.first;
}

INSTANTIATE_TEST_SUITE_P(
    Packages, InstallOnFullDriveTest,
    ::testing::Values(
        // Every other file fits; this one alone is larger than the drive.
        FullDriveCase{"one file larger than the drive",
                      2 * MiB,
                      {{"a.txt", "a"},
                       {"big.bin", UnshrinkableBytes(3 * MiB, 1)},
                       {"config/app.ini", "[app]\n"},
                       {"data/more.txt", "more"},
                       {"zz.txt", "zz"}},
                      {"big.bin"}},
        // Each fits alone, two together, not three: which of them meets the
        // full drive depends on the order of the moves.
        FullDriveCase{"files that fit only one by one",
                      2 * MiB,
                      {{"a.txt", "a"},
                       {"config/app.ini", "[app]\n"},
                       {"data/part1.bin", UnshrinkableBytes(700 << 10, 1)},
                       {"data/part2.bin", UnshrinkableBytes(700 << 10, 2)},
                       {"data/sub/part3.bin", UnshrinkableBytes(700 << 10, 3)},
                       {"part4.bin", UnshrinkableBytes(700 << 10, 4)}},
                      {"data/part1.bin", "data/part2.bin", "data/sub/part3.bin", "part4.bin"}}),
    testsupport::CaseName());

}  // namespace
