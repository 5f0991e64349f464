/*
 * Tests that SHGetFolderPathW returns each known folder as a C: path, creates its host directory
 * under the machine root on first use, and fails on an unknown folder number, a null buffer or a
 * folder that cannot be created.
 */
#include <sys/stat.h>

#include <string>

#include "machine_root.h"
#include "path_map.h"
#include "windows.h"

namespace {

class ShellFoldersTest : public testsupport::MachineRootTest {};

// True only for an existing directory; a plain file with the name gives false.
bool HostDirectoryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST_F(ShellFoldersTest, FoldersLieOnDriveCAndAreCreatedOnFirstUse) {
  const struct {
    int csidl;
    const wchar_t* path;
  } cases[] = {
      {CSIDL_PROGRAM_FILES_COMMON, L"C:\\Program Files (x86)\\Common Files"},
      {CSIDL_PROGRAM_FILES, L"C:\\Program Files (x86)"},
      {CSIDL_COMMON_DESKTOPDIRECTORY, L"C:\\Users\\Public\\Desktop"},
      {CSIDL_COMMON_PROGRAMS, L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
      {CSIDL_APPDATA, L"C:\\Users\\User\\AppData\\Roaming"},
      {CSIDL_LOCAL_APPDATA, L"C:\\Users\\User\\AppData\\Local"},
      {CSIDL_DESKTOPDIRECTORY, L"C:\\Users\\User\\Desktop"},
      {CSIDL_SYSTEM, L"C:\\Windows\\System32"},
      {CSIDL_PROGRAM_FILES_COMMON | CSIDL_FLAG_CREATE, L"C:\\Program Files (x86)\\Common Files"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csidl);
    const std::string host = win32::HostPath(c.path);
    ASSERT_FALSE(host.empty());
    wchar_t buffer[MAX_PATH] = L"";
    ASSERT_EQ(SHGetFolderPathW(nullptr, c.csidl, nullptr, SHGFP_TYPE_CURRENT, buffer), S_OK);
    EXPECT_EQ(std::wstring(buffer), c.path);
    EXPECT_TRUE(HostDirectoryExists(host));
    // rfind from position 0 is a prefix test: the folder must lie under the root's drive_c.
    EXPECT_EQ(host.rfind(Root() + "/drive_c/", 0), 0u) << host;
  }
}

TEST_F(ShellFoldersTest, UnknownFolderNumberFails) {
  wchar_t buffer[MAX_PATH] = L"stale";
  const HRESULT hr = SHGetFolderPathW(nullptr, 0x7E, nullptr, SHGFP_TYPE_CURRENT, buffer);
  EXPECT_TRUE(FAILED(hr));
  EXPECT_EQ(hr, E_INVALIDARG);
  // A failed lookup clears the buffer, which held "stale" before.
  EXPECT_EQ(std::wstring(buffer), L"");
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, nullptr), E_INVALIDARG);
}

TEST_F(ShellFoldersTest, FolderThatCannotBeCreatedFails) {
  // A file where the profile folder should be.
  testsupport::WriteHostFile(DriveC() + "/Users/User", "not a folder");
  wchar_t buffer[MAX_PATH] = L"";
  // AppData needs Users\User as a folder, but a file holds that name.
  EXPECT_TRUE(FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer)));
  // The public desktop does not pass through Users\User, so it can still be made.
  EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, buffer), S_OK);
}

}  // namespace
