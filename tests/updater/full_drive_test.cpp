// The product installed on a drive with little room left (the work
// directory on C:): a main package whose files do not fit fails as an
// unpacking failure, every product file stays the old one, whole (its
// update.json too), nothing half-copied is left, and the launcher still
// starts; once the drive has room, the next run brings the package in.
#include "flow_fixture.h"

#include <cstdint>
#include <filesystem>
#include <map>

#include "case_name.h"
#include "log_lines.h"
#include "machine_root.h"
#include "small_drive.h"
#include "test_files.h"

namespace updatertest {
namespace {

namespace fs = std::filesystem;

const uint64_t MiB = 1 << 20;

// The bytes of every file below a host folder.
uint64_t SizeOfFiles(const std::string& folder) {
  uint64_t size = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) size += entry.file_size();
  }
  return size;
}

using testsupport::UnshrinkableBytes;

// The names of `after` that differ from `before`, added or gone.
std::string Changes(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
  std::string changes;
  for (const auto& entry : after) {
    auto old = before.find(entry.first);
    if (old == before.end())
      changes += " +" + entry.first;
    else if (old->second != entry.second)
      changes += " ~" + entry.first;
  }
  for (const auto& entry : before) {
    if (after.find(entry.first) == after.end()) changes += " -" + entry.first;
  }
  return changes;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

struct FullDriveCase {
  std::string name;
  uint64_t leave;         // free bytes on D: when the run starts
  size_t bigBin;          // bytes of the package's big.bin; 0: not in the package
  size_t updateJsonNote;  // bytes of a note in the package's update.json
  std::string notFitting; // the file name the log line gives
};

void PrintTo(const FullDriveCase& c, std::ostream* os) { *os << c.name; }

class FullDriveTest : public UpdaterFlowTest, public ::testing::WithParamInterface<FullDriveCase> {};

TEST_P(FullDriveTest, TheProductStaysOldUntilTheDriveHasRoom) {
  const FullDriveCase& c = GetParam();
  // Room for the installed product (the updater's folder the most of it)
  // and the files below; the rest is filled before the run.
  const uint64_t driveBytes = SizeOfFiles(InstallDir()) + 16 * MiB;
  testsupport::SmallDrive drive(Root(), 'd', driveBytes);
  if (!drive.Mounted()) GTEST_SKIP() << drive.Reason();
  MoveInstallTo("D:\\ravlo\\");
  const std::string standin = testsupport::ReadHostFile(std::string(RAVLO_DIST_DIR) + "/ravlo.exe");
  const std::map<std::string, std::string> version1 = {
      {"a.txt", "a 1"}, {"ravlo.exe", standin}, {"zz.txt", "zz 1"}, {"big.bin", UnshrinkableBytes(1 * MiB, 1)}};
  for (const auto& file : version1) testsupport::WriteHostFile(InstallDir() + "/" + file.first, file.second);

  std::string updateJson = UpdateJsonText("1", "2", "1");
  if (c.updateJsonNote > 0) updateJson.insert(1, "\"note\": \"" + std::string(c.updateJsonNote, 'n') + "\", ");
  std::map<std::string, std::string> files = {{"a.txt", "a 2"},
                                              {"ravlo.exe", standin + "ravlo 2"},
                                              {"zz.txt", "zz 2"},
                                              {"plugins/extra.dat", "a folder the product did not have"},
                                              {"resources/cplus-module/update.json", updateJson}};
  if (c.bigBin > 0) files["big.bin"] = UnshrinkableBytes(c.bigBin, 2);
  MakePackage("main_2.7z", files);
  WriteCatalogue({1, "", ""}, {2, "main_2.7z", ""}, {1, "", ""});
  drive.FillLeaving(c.leave);
  const std::map<std::string, std::string> before = testsupport::HostTree(InstallDir());

  StartUpdater();
  ClickInMessageBox(L"ButtonYes", 2);
  enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");
  EXPECT_EQ(WaitUpdaterExit(), 0u);

  std::map<std::string, std::string> after = testsupport::HostTree(InstallDir());
  after.erase("update/launch.exe.starts");
  EXPECT_TRUE(after == before) << "the install folder changed:" << Changes(before, after);
  Json::Value config = ReadJson(ProductUpdateJson());
  EXPECT_EQ(config["updateravlo"]["version"], Json::Value("1"));
  EXPECT_EQ(config["updateravlodelta"]["version"], Json::Value("1"));
  const std::vector<std::string> log = LogMessages();
  EXPECT_TRUE(HasInOrder(log, {"fail to unzip update_ravlo.7z.", "fail to update Ravlo main package."}))
      << testing::PrintToString(log);
  bool named = false;
  for (const std::string& line : log) {
    named = named || (line.find(c.notFitting) != std::string::npos && line.find("(error 112)") != std::string::npos);
  }
  EXPECT_TRUE(named) << "no line names " << c.notFitting << " and error 112: " << testing::PrintToString(log);
  std::vector<std::string> forms = StatisticsBodies();
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].rfind("macAddress=00-1A-2B-3C-4D-5E&updateObj=1&errorCode=3&", 0), 0u) << forms[0];

  // With room on the drive the next run brings the package in whole.
  ASSERT_TRUE(drive.Resize(driveBytes + 16 * MiB));
  fs::remove(UpdateDir() + "/launch.exe.starts");
  StartUpdater();
  enginetest::StartRecord(UpdateDir() + "/launch.exe.starts");
  EXPECT_EQ(WaitUpdaterExit(), 0u);
  ExpectProductFiles(files);
  if (c.bigBin == 0) {
    EXPECT_TRUE(testsupport::ReadHostFile(InstallDir() + "/big.bin") == version1.at("big.bin"));
  }
  config = ReadJson(ProductUpdateJson());
  EXPECT_EQ(config["updateravlo"]["version"], Json::Value("2"));
  EXPECT_EQ(config["note"].asString().size(), c.updateJsonNote);
  for (const auto& entry : testsupport::HostTree(InstallDir())) EXPECT_FALSE(EndsWith(entry.first, ".new")) << entry.first;
  EXPECT_FALSE(fs::exists(WorkDir() + "/update_ravlo"));
}

INSTANTIATE_TEST_SUITE_P(
    Packages, FullDriveTest,
    ::testing::Values(
        // The files before it fit; the product's version record does not.
        FullDriveCase{"an update json larger than the room left", 1 * MiB, 0, 2 * MiB, "update.json"},
        // big.bin grows from 1 MiB to 3 MiB with 1.5 MiB free; the old one
        // stays in place until every new file is there.
        FullDriveCase{"a file that grows past the room left", 3 * MiB / 2, 3 * MiB, 0, "big.bin"}),
    testsupport::CaseName());

}  // namespace
}  // namespace updatertest
