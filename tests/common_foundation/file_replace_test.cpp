// Putting a set of new files in place: each lies beside its target before
// any target is replaced, so a failure on the way (a full drive) leaves
// every target as it was and nothing beside it.
#include "FileReplace.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileHelpers.h"
#include "machine_root.h"
#include "small_drive.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadHostFile;
using testsupport::WriteHostFile;

class FileReplaceTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    fs::create_directories(DriveC() + "/new");
  }
  // A new file on C: and its move to `target`.
  FileMove NewFile(const std::string& name, const std::string& content, const std::wstring& target) {
    WriteHostFile(DriveC() + "/new/" + name, content);
    return {L"\\\\?\\C:\\new\\" + std::wstring(name.begin(), name.end()), target};
  }
  // Every file below a host folder, relative, with its bytes.
  static std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = ReadHostFile(entry.path().string());
    }
    return files;
  }
};

TEST_F(FileReplaceTest, AFullDriveLeavesEveryTargetAsItWas) {
  testsupport::SmallDrive d(Root(), 'd', 1 << 20);
  if (!d.Mounted()) GTEST_SKIP() << d.Reason();
  WriteHostFile(d.Path() + "/app/a.txt", "a v1");
  WriteHostFile(d.Path() + "/app/big.bin", std::string(300 << 10, '1'));
  WriteHostFile(d.Path() + "/app/z.txt", "z v1");
  const auto before = Files(d.Path() + "/app");
  // The new files are copied from C:; big.bin no longer fits.
  const std::vector<FileMove> moves = {NewFile("a.txt", "a v2", L"D:\\app\\a.txt"),
                                       NewFile("big.bin", std::string(900 << 10, '2'), L"D:\\app\\big.bin"),
                                       NewFile("sub.txt", "in a new folder", L"D:\\app\\sub\\deep\\s.txt"),
                                       NewFile("z.txt", "z v2", L"D:\\app\\z.txt")};
  ReplaceFailure failure;
  EXPECT_FALSE(ReplaceFiles({L"D:\\app\\empty"}, moves, true, &failure));
  EXPECT_EQ(failure.target, L"D:\\app\\big.bin");
  EXPECT_EQ(failure.error, static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_FALSE(failure.targetsTouched);
  EXPECT_EQ(Files(d.Path() + "/app"), before) << "every target as it was, nothing beside one";
  EXPECT_FALSE(fs::exists(d.Path() + "/app/empty")) << "the folders made are removed";
  EXPECT_FALSE(fs::exists(d.Path() + "/app/sub"));

  // With room, the same set goes in whole.
  ASSERT_TRUE(d.Resize(4 << 20));
  const std::vector<FileMove> again = {NewFile("a.txt", "a v2", L"D:\\app\\a.txt"),
                                       NewFile("big.bin", std::string(900 << 10, '2'), L"D:\\app\\big.bin"),
                                       NewFile("sub.txt", "in a new folder", L"D:\\app\\sub\\deep\\s.txt"),
                                       NewFile("z.txt", "z v2", L"D:\\app\\z.txt")};
  ASSERT_TRUE(ReplaceFiles({L"D:\\app\\empty"}, again, true, &failure)) << failure.error;
  EXPECT_EQ(Files(d.Path() + "/app"),
            (std::map<std::string, std::string>{{"a.txt", "a v2"},
                                                {"big.bin", std::string(900 << 10, '2')},
                                                {"sub/deep/s.txt", "in a new folder"},
                                                {"z.txt", "z v2"}}));
  EXPECT_TRUE(fs::is_directory(d.Path() + "/app/empty"));
}

// Side names never take a name of the set, and stay within a folder
// entry's 255 characters; a read-only target is replaced.
TEST_F(FileReplaceTest, SideNamesKeepClearOfTheSet) {
  const std::wstring app = L"C:\\app\\";
  const std::string longName(253, 'n');
  fs::create_directories(DriveC() + "/app");
  WriteHostFile(DriveC() + "/app/x", "x v1");
  WriteHostFile(DriveC() + "/app/" + longName, "long v1");
  ASSERT_TRUE(SetFileAttributesW((app + L"x").c_str(), FILE_ATTRIBUTE_READONLY));
  const std::vector<FileMove> moves = {NewFile("x", "x v2", app + L"x"), NewFile("x.new", "x.new v2", app + L"x.new"),
                                       NewFile("X.NEW1", "X.NEW1 v2", app + L"X.NEW1"),
                                       NewFile("long", "long v2", app + std::wstring(longName.begin(), longName.end()))};
  std::vector<std::wstring> targets;
  for (const FileMove& move : moves) targets.push_back(move.target);
  EXPECT_EQ(SideSuffix(targets, L".new", false), L".new2");
  // With `unused`, a name a file has now is passed over too.
  WriteHostFile(DriveC() + "/app/x.old", "left by an earlier run");
  EXPECT_EQ(SideSuffix(targets, L".old", true), L".old1");
  const std::wstring side = SideFileName(moves[3].target, L".new2", 3);
  EXPECT_EQ(side.substr(side.rfind(L'\\') + 1).size(), 255u);
  ReplaceFailure failure;
  ASSERT_TRUE(ReplaceFiles({}, moves, false, &failure)) << failure.error;
  EXPECT_EQ(Files(DriveC() + "/app"), (std::map<std::string, std::string>{{"x", "x v2"},
                                                                         {"x.new", "x.new v2"},
                                                                         {"X.NEW1", "X.NEW1 v2"},
                                                                         {"x.old", "left by an earlier run"},
                                                                         {longName, "long v2"}}));
}

}  // namespace
