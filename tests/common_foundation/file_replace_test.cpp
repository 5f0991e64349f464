// Putting a set of new files in place: each lies beside its target before
// any target is replaced, so a failure on the way (a full drive) leaves
// every target as it was and nothing beside it.
#include "FileReplace.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "FileHelpers.h"
#include "SideNames.h"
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
    fs::create_directories(DriveC() + "/work");
  }
  // A new file on C: and its move to `target`.
  FileMove NewFile(const std::string& name, const std::string& content, const std::wstring& target) {
    WriteHostFile(DriveC() + "/new/" + name, content);
    return {L"\\\\?\\C:\\new\\" + std::wstring(name.begin(), name.end()), target};
  }
  // The list of names beside the targets.
  static std::wstring List() { return L"C:\\work\\install.leftovers"; }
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
  EXPECT_FALSE(ReplaceFiles({L"D:\\app\\empty"}, moves, true, List(), &failure));
  EXPECT_EQ(failure.target, L"D:\\app\\big.bin");
  EXPECT_EQ(failure.error, static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_FALSE(failure.targetsTouched);
  EXPECT_EQ(Files(d.Path() + "/app"), before) << "every target as it was, nothing beside one";
  EXPECT_FALSE(fs::exists(d.Path() + "/app/empty")) << "the folders made are removed";
  EXPECT_FALSE(fs::exists(d.Path() + "/app/sub"));
  EXPECT_FALSE(fs::exists(DriveC() + "/work/install.leftovers")) << "the list goes with what it names";

  // With room, the same set goes in whole.
  ASSERT_TRUE(d.Resize(4 << 20));
  const std::vector<FileMove> again = {NewFile("a.txt", "a v2", L"D:\\app\\a.txt"),
                                       NewFile("big.bin", std::string(900 << 10, '2'), L"D:\\app\\big.bin"),
                                       NewFile("sub.txt", "in a new folder", L"D:\\app\\sub\\deep\\s.txt"),
                                       NewFile("z.txt", "z v2", L"D:\\app\\z.txt")};
  ASSERT_TRUE(ReplaceFiles({L"D:\\app\\empty"}, again, true, List(), &failure)) << failure.error;
  EXPECT_EQ(Files(d.Path() + "/app"),
            (std::map<std::string, std::string>{{"a.txt", "a v2"},
                                                {"big.bin", std::string(900 << 10, '2')},
                                                {"sub/deep/s.txt", "in a new folder"},
                                                {"z.txt", "z v2"}}));
  EXPECT_TRUE(fs::is_directory(d.Path() + "/app/empty"));
}

// Side names take no name of the set and no entry that is there (a file,
// a folder, read-only or not): each of those keeps its bytes. They stay
// within a folder entry's 255 characters and, where the target fits in
// MAX_PATH, within it too; a read-only target is replaced.
TEST_F(FileReplaceTest, SideNamesTakeNothingThere) {
  const std::wstring app = L"C:\\app\\";
  const std::string longName(253, 'n');
  // A folder whose files' final paths have exactly 259 characters.
  const std::string deep = "d/" + std::string(259 - 7 - 2 - 1 - 33, 'p');
  std::wstring deepWide(deep.begin(), deep.end());
  deepWide[1] = L'\\';
  fs::create_directories(DriveC() + "/app/b.txt.new");
  fs::create_directories(DriveC() + "/app/c.txt.new/inside");
  WriteHostFile(DriveC() + "/app/c.txt.new/inside/f", "the user's");
  WriteHostFile(DriveC() + "/app/x", "x v1");
  WriteHostFile(DriveC() + "/app/a.txt", "a v1");
  WriteHostFile(DriveC() + "/app/a.txt.new", "the user's a.txt.new");
  WriteHostFile(DriveC() + "/app/a.txt.new1", "the user's a.txt.new1");
  WriteHostFile(DriveC() + "/app/x.new2", "left by an earlier run");
  WriteHostFile(DriveC() + "/app/" + longName, "long v1");
  ASSERT_TRUE(SetFileAttributesW((app + L"x").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(SetFileAttributesW((app + L"a.txt.new").c_str(), FILE_ATTRIBUTE_READONLY));
  const std::vector<FileMove> moves = {NewFile("x", "x v2", app + L"x"), NewFile("x.new", "x.new v2", app + L"x.new"),
                                       NewFile("X.NEW1", "X.NEW1 v2", app + L"X.NEW1"),
                                       NewFile("a.txt", "a v2", app + L"a.txt"),
                                       NewFile("b.txt", "b v2", app + L"b.txt"),
                                       NewFile("c.txt", "c v2", app + L"c.txt"),
                                       NewFile("long", "long v2", app + std::wstring(longName.begin(), longName.end())),
                                       NewFile("edge.dll", "edge v2", app + deepWide + L"\\api-ms-win-crt-runtime-l1-1-0.dll")};
  ASSERT_EQ(moves.back().target.size(), 259u);

  std::vector<std::wstring> targets;
  for (const FileMove& move : moves) targets.push_back(move.target);
  SideNameChooser chooser(targets);
  std::vector<std::wstring> chosen;
  for (const FileMove& move : moves) chosen.push_back(chooser.Choose(move.target, L".new"));
  EXPECT_EQ(chosen[0], app + L"x.new3") << "x.new and X.NEW1 are the set's, x.new2 is there";
  EXPECT_EQ(chosen[3], app + L"a.txt.new2");
  EXPECT_EQ(chosen[4], app + L"b.txt.new1") << "a folder takes the name";
  EXPECT_EQ(chosen[5], app + L"c.txt.new1");
  EXPECT_EQ(chosen[6].substr(chosen[6].rfind(L'\\') + 1).size(), 255u);
  EXPECT_LE(chosen[7].size(), 259u) << "a side name fits where its target fits";
  EXPECT_EQ(chosen[7].substr(0, chosen[7].rfind(L'\\') + 1), app + deepWide + L"\\");
  EXPECT_EQ(chooser.Choose(app + L"a.txt", L".new"), app + L"a.txt.new3") << "no name twice";
  ReplaceFailure failure;
  ASSERT_TRUE(ReplaceFiles({}, moves, false, List(), &failure)) << failure.error << " " << failure.target;
  EXPECT_EQ(Files(DriveC() + "/app"), (std::map<std::string, std::string>{{"x", "x v2"},
                                                                         {"x.new", "x.new v2"},
                                                                         {"X.NEW1", "X.NEW1 v2"},
                                                                         {"x.new2", "left by an earlier run"},
                                                                         {"a.txt", "a v2"},
                                                                         {"a.txt.new", "the user's a.txt.new"},
                                                                         {"a.txt.new1", "the user's a.txt.new1"},
                                                                         {"b.txt", "b v2"},
                                                                         {"c.txt", "c v2"},
                                                                         {"c.txt.new/inside/f", "the user's"},
                                                                         {longName, "long v2"},
                                                                         {deep + "/api-ms-win-crt-runtime-l1-1-0.dll", "edge v2"}}));
  EXPECT_TRUE(fs::is_directory(DriveC() + "/app/b.txt.new"));
  EXPECT_FALSE(fs::exists(DriveC() + "/work/install.leftovers"));
  // The shortened names (free again now) are ones the clean-up knows as names beside their
  // targets.
  const std::vector<SideName> shortened = {{chosen[6], moves[6].target}, {chosen[7], moves[7].target}};
  for (const SideName& side : shortened) {
    HANDLE file = CreateFileW(ExtendedLengthPath(side.path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
  }
  ASSERT_TRUE(ListSideNames(List(), shortened));
  RemoveListedSideNames(List(), {{app}, "the install folder", "a replacement"});
  for (const SideName& side : shortened) {
    EXPECT_EQ(GetFileAttributesW(ExtendedLengthPath(side.path).c_str()), INVALID_FILE_ATTRIBUTES);
  }

}

// Before the first name beside a target is made, every one of the step is
// on the list: a step cut short (here by a failure of its second phase)
// leaves nothing the list does not name, and the next start's clean-up
// takes exactly those, an old file whose target is missing going back.
TEST_F(FileReplaceTest, WhatTheListNamesIsWhatTheCleanUpRemoves) {
  fs::create_directories(DriveC() + "/app/sub");
  WriteHostFile(DriveC() + "/app/a.txt.new", "the user's");
  WriteHostFile(DriveC() + "/app/sub/b.dll.old", "the old b.dll, renamed away");
  WriteHostFile(DriveC() + "/app/a.txt.new1", "a copy a kill left");
  WriteHostFile(DriveC() + "/app/c.txt.old", "a backup a kill left");
  WriteHostFile(DriveC() + "/app/c.txt", "c");
  ASSERT_TRUE(SetFileAttributesW(L"C:\\app\\a.txt.new1", FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(ListSideNames(List(), {{L"C:\\app\\a.txt.new1", L"C:\\app\\a.txt"},
                                     {L"C:\\app\\sub\\b.dll.old", L"C:\\app\\sub\\b.dll"},
                                     {L"C:\\app\\c.txt.old", L"C:\\app\\c.txt"},
                                     {L"C:\\app\\c.txt", L"C:\\app\\c.txt.old"},
                                     {L"C:\\elsewhere\\d.txt.new", L"C:\\elsewhere\\d.txt"}}));
  WriteHostFile(DriveC() + "/elsewhere/d.txt.new", "not in the install folder");
  // Folders the step made: removed once empty, the deepest first; one that
  // holds a file of another name stays.
  fs::create_directories(DriveC() + "/app/made/deeper");
  WriteHostFile(DriveC() + "/app/made/deeper/e.txt.new", "a copy a kill left");
  WriteHostFile(DriveC() + "/app/kept/user.txt", "the user's");
  ASSERT_TRUE(ListSideNames(List(), {{L"C:\\app\\made", L"", true},
                                     {L"C:\\app\\made\\deeper", L"", true},
                                     {L"C:\\app\\kept", L"", true},
                                     {L"C:\\elsewhere", L"", true},
                                     {L"C:\\app\\made\\deeper\\e.txt.new", L"C:\\app\\made\\deeper\\e.txt"}}));
  RemoveListedSideNames(List(), {{L"C:\\app\\"}, "the install folder", "a replacement"});
  EXPECT_FALSE(fs::exists(DriveC() + "/app/made"));
  EXPECT_EQ(Files(DriveC() + "/app"), (std::map<std::string, std::string>{{"a.txt.new", "the user's"},
                                                                         {"sub/b.dll", "the old b.dll, renamed away"},
                                                                         {"c.txt", "c"},
                                                                         {"kept/user.txt", "the user's"}}));
  EXPECT_TRUE(fs::exists(DriveC() + "/elsewhere/d.txt.new"));
  EXPECT_FALSE(fs::exists(DriveC() + "/work/install.leftovers"));
}

// The installer's package list: another listed package goes with its
// unpacking folder, whatever its name (one like the programs' own files
// but not one of them included); the programs' own files are never taken
// for a package; the package installing now stays listed.
TEST_F(FileReplaceTest, AnotherInstallsPackageGoesTheProgramsOwnFilesStay) {
  const std::string work = DriveC() + "/work/";
  const std::vector<std::string> packages = {"main_1.7z", "main.dat", "update.7z", "install.json"};
  const std::vector<std::string> own = {"RavloInstall.dat", "Install20261213.log", "update.bat", "update_ravlo.7z",
                                        "update_update.7z", "update.leftovers"};
  Json::Value list(Json::arrayValue);
  for (const std::string& name : packages) {
    WriteHostFile(work + name, "package");
    WriteHostFile(work + name.substr(0, name.rfind('.')) + "/item.txt", "unpacked");
    list.append(Json::Value(Json::objectValue))["package"] = "C:\\work\\" + name;
  }
  for (const std::string& name : own) {
    WriteHostFile(work + name, "the programs' own");
    list.append(Json::Value(Json::objectValue))["package"] = "C:\\work\\" + name;
  }
  WriteHostFile(work + "install.leftovers", Json::StyledWriter().write(list));
  ASSERT_TRUE(ListPackage(List(), L"C:\\work\\main_2.7z"));
  for (const std::string& name : packages) {
    EXPECT_FALSE(fs::exists(work + name)) << name;
    EXPECT_FALSE(fs::exists(work + name.substr(0, name.rfind('.')))) << name;
  }
  for (const std::string& name : own) EXPECT_EQ(ReadHostFile(work + name), "the programs' own") << name;
  Json::Value left;
  ASSERT_TRUE(Json::Reader().parse(ReadHostFile(work + "install.leftovers"), left));
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["package"], Json::Value("C:\\work\\main_2.7z"));
}

}  // namespace
