// What the folder dialogue lists: the drives that exist, the folders of a
// folder (no files, no "." or ".."), and the path steps up and down.
#include "ui_folder_walk.h"

#include "machine_root.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace DuiLib;

namespace {

class FolderWalkTest : public testsupport::MachineRootTest {};

TEST_F(FolderWalkTest, DrivesAreCTheDriveFoldersOfTheRootAndZ) {
  EXPECT_EQ(ListDrives(), (std::vector<std::wstring>{L"C:\\", L"Z:\\"}));
  std::filesystem::create_directories(Root() + "/drive_d");
  std::filesystem::create_directories(Root() + "/drive_x");
  // A file of that name is no drive.
  testsupport::WriteHostFile(Root() + "/drive_e", "");
  EXPECT_EQ(ListDrives(), (std::vector<std::wstring>{L"C:\\", L"D:\\", L"X:\\", L"Z:\\"}));
}

TEST_F(FolderWalkTest, SubFoldersAreTheFoldersOnlyByNameIgnoringCase) {
  std::string c = DriveC();
  for (const char* dir : {"Apps/Tools", "apps2", "Zeta", "Beta"}) std::filesystem::create_directories(c + "/" + dir);
  testsupport::WriteHostFile(c + "/readme.txt", "x");
  testsupport::WriteHostFile(c + "/Apps/notes.txt", "x");
  std::filesystem::create_directory_symlink(c + "/Zeta", c + "/Link");

  std::vector<std::wstring> names;
  ASSERT_TRUE(ListSubFolders(L"C:\\", &names));
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Apps", L"apps2", L"Beta", L"Link", L"Zeta"}));
  ASSERT_TRUE(ListSubFolders(L"C:\\Apps", &names));
  EXPECT_EQ(names, std::vector<std::wstring>{L"Tools"});
  ASSERT_TRUE(ListSubFolders(L"C:\\Apps\\Tools\\", &names));
  EXPECT_TRUE(names.empty());

  // A folder that is not there, a file, a drive that does not exist, the
  // computer: nothing to list.
  for (const wchar_t* folder : {L"C:\\Nowhere", L"C:\\readme.txt", L"Q:\\", L""}) {
    names = {L"stale"};
    EXPECT_FALSE(ListSubFolders(folder, &names)) << folder[0];
    EXPECT_TRUE(names.empty());
  }
}

TEST_F(FolderWalkTest, ParentAndChildFolders) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* parent;
  };
  const Case parents[] = {
      {L"C:\\Apps\\Tools", L"C:\\Apps"}, {L"C:\\Apps", L"C:\\"}, {L"C:\\", L""},
      {L"Z:\\usr", L"Z:\\"},             {L"", L""},
  };
  for (const Case& c : parents) EXPECT_EQ(ParentFolder(c.folder), c.parent);
  EXPECT_EQ(ChildFolder(L"C:\\", L"Apps"), L"C:\\Apps");
  EXPECT_EQ(ChildFolder(L"C:\\Apps", L"Tools"), L"C:\\Apps\\Tools");
  // Down and up again gives the folder back.
  EXPECT_EQ(ParentFolder(ChildFolder(L"D:\\", L"x")), L"D:\\");
}

}  // namespace
