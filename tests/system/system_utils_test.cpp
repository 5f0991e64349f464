/*
 * Tests the helpers of SystemUtils.h against a machine root: folder and temp paths, free disk
 * bytes per drive from the machine JSON, detecting files in use, writing shortcuts read back with
 * ReadShellLink, ending processes by name, the compatibility mark in the registry, and the MAC
 * address of the first Ethernet adapter. The helpers are given Windows paths, and results are
 * checked on the host through HostPath, stat or the started processes.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "SystemUtils.h"
#include "machine_root.h"
#include "path_map.h"
#include "shell_link_file.h"
#include "standin_process.h"

namespace {

class SystemUtilsTest : public testsupport::MachineRootTest {
 protected:
  // Drive C folder where the copied programs are placed.
  std::string InstallFolder() const { return DriveC() + "/Program Files (x86)/Vantorix"; }
};

bool HostDirectoryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST_F(SystemUtilsTest, FolderQueries) {
  EXPECT_EQ(GetShellFolderPath(CSIDL_PROGRAM_FILES_COMMON), L"C:\\Program Files (x86)\\Common Files");
  EXPECT_EQ(GetShellFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY), L"C:\\Users\\Public\\Desktop");
  EXPECT_EQ(GetShellFolderPath(CSIDL_COMMON_PROGRAMS), L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs");
  // An unknown folder number gives an empty string instead of an error.
  EXPECT_EQ(GetShellFolderPath(0x7E), L"");  // no such folder

  // The temp folder lies under local AppData and ends with a backslash.
  EXPECT_EQ(GetTempDir(), L"C:\\Users\\User\\AppData\\Local\\Temp\\");
  EXPECT_TRUE(HostDirectoryExists(win32::HostPath(GetTempDir())));

  // The test program's own folder, as the machine names it.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  // The host path of the test's own executable, turned into its Windows form, plus the trailing
  // backslash the helper adds.
  EXPECT_EQ(GetModuleDir(), win32::WindowsPathOfHost(self) + L"\\");
}

TEST_F(SystemUtilsTest, DiskFreeBytesOfTheDriveOfAPath) {
  // The host folder for drive D is made so that drive exists in the machine root.
  std::filesystem::create_directories(Root() + "/drive_d");
  // Free bytes are given per drive letter: 1073741824 for C and 5 for D.
  WriteMachineJson(R"({"diskFree": {"C": 1073741824, "D": 5}})");
  const struct {
    const wchar_t* path;
    unsigned long long free;
  } cases[] = {
      {L"C:\\Program Files (x86)\\Vantorix", 1073741824ull},
      {L"C:\\Users\\User\\AppData\\Local\\Temp\\", 1073741824ull},
      {L"D:\\games", 5ull},
      {L"", 0ull},
      {L"Q:\\no such drive", 0ull},
      {L"\\\\server\\share\\dir", 0ull},  // no drive letter: the root "\:\" fails
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(win32::HostPath(c.path));
    // Each path counts against the drive of its letter; both C paths give C's figure, while an
    // empty path, an unknown letter and a path without a letter give 0.
    EXPECT_EQ(GetDiskFreeBytes(c.path), c.free);
  }
}

TEST_F(SystemUtilsTest, FileInUse) {
  const std::string dir = InstallFolder();
  std::filesystem::create_directories(dir);
  const std::wstring winDir = L"C:\\Program Files (x86)\\Vantorix\\";

  // A file that does not exist is not in use.
  EXPECT_FALSE(IsFileInUse(winDir + L"missing.exe"));

  // Read-only and held by no one: not in use, and no longer read-only.
  testsupport::WriteHostFile(dir + "/readonly.dat", "data");
  ::chmod((dir + "/readonly.dat").c_str(), 0444);
  EXPECT_FALSE(IsFileInUse(winDir + L"readonly.dat"));
  // The check cleared the read-only attribute as a side effect.
  EXPECT_EQ(GetFileAttributesW((winDir + L"readonly.dat").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);

  // Held open without sharing.
  testsupport::WriteHostFile(dir + "/held.dat", "data");
  // Share mode 0 lets no other open share the file while this handle is held.
  HANDLE held = CreateFileW((winDir + L"held.dat").c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(IsFileInUse(winDir + L"held.dat"));
  CloseHandle(held);
  // Once closed, the same file is free again.
  EXPECT_FALSE(IsFileInUse(winDir + L"held.dat"));

  // The executable of a running program.
  const std::string exe = testsupport::CopyStandin("ravlo.exe", dir);
  {
    testsupport::StandinProcess ravlo;
    ASSERT_TRUE(ravlo.Start(exe, {"--stay"}, "", true));
    // A running program's executable counts as in use.
    EXPECT_TRUE(IsFileInUse(winDir + L"ravlo.exe"));
    ::kill(ravlo.Pid(), SIGKILL);
    // Waiting reaps the killed process, after which its executable is free.
    ravlo.WaitExit();
  }
  EXPECT_FALSE(IsFileInUse(winDir + L"ravlo.exe"));
}

TEST_F(SystemUtilsTest, ShortcutWrittenInANewFolderChainAndReadBack) {
  const std::wstring link = L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Vantorix\\Sub\\Vantorix.lnk";
  // The two folders below Programs do not exist yet; the call must make the whole chain and keep
  // the non-ASCII description.
  ASSERT_TRUE(CreateShortcut(L"C:\\Program Files (x86)\\Vantorix\\launch.exe", link,
                             L"C:\\Program Files (x86)\\Vantorix\\ravlo.ico", L"--shortcut",
                             L"C:\\Program Files (x86)\\Vantorix", L"Vantorix 加速器"));
  win32::ShellLinkData read;
  ASSERT_TRUE(win32::ReadShellLink(link, &read));
  EXPECT_EQ(read.target, L"C:\\Program Files (x86)\\Vantorix\\launch.exe");
  EXPECT_EQ(read.arguments, L"--shortcut");
  EXPECT_EQ(read.workingDirectory, L"C:\\Program Files (x86)\\Vantorix");
  EXPECT_EQ(read.iconLocation, L"C:\\Program Files (x86)\\Vantorix\\ravlo.ico");
  // No icon index was passed, so it reads back as 0.
  EXPECT_EQ(read.iconIndex, 0);
  EXPECT_EQ(read.description, L"Vantorix 加速器");

  // Called again for the same link: replaced, still one link.
  ASSERT_TRUE(CreateShortcut(L"C:\\other.exe", link, L"", L"", L"", L""));
  ASSERT_TRUE(win32::ReadShellLink(link, &read));
  EXPECT_EQ(read.target, L"C:\\other.exe");
  // Empty arguments replace the earlier ones rather than keeping them.
  EXPECT_EQ(read.arguments, L"");
}

TEST_F(SystemUtilsTest, ShortcutThatCannotBeWrittenIsReportedAsFailed) {
  // A file where the folder should be: the folder cannot be created.
  testsupport::WriteHostFile(DriveC() + "/Users/Public/Desktop", "a file");
  EXPECT_FALSE(CreateShortcut(L"C:\\a.exe", L"C:\\Users\\Public\\Desktop\\Vantorix.lnk", L"", L"", L"", L""));
  // The folder exists but the link cannot be saved (a folder has its name).
  std::filesystem::create_directories(DriveC() + "/links/Vantorix.lnk");
  EXPECT_FALSE(CreateShortcut(L"C:\\a.exe", L"C:\\links\\Vantorix.lnk", L"", L"", L"", L""));
  // No drive at all.
  EXPECT_FALSE(CreateShortcut(L"C:\\a.exe", L"Q:\\links\\Vantorix.lnk", L"", L"", L"", L""));
}

TEST_F(SystemUtilsTest, KillProcessByNameEndsEveryMatchWhateverTheCase) {
  const std::string a = testsupport::CopyStandin("ravlo.exe", InstallFolder());
  const std::string b = testsupport::CopyStandin("ravlo.exe", DriveC() + "/elsewhere");
  const std::string other = testsupport::CopyStandin("launch.exe", InstallFolder());
  testsupport::StandinProcess first, second, launcher;
  ASSERT_TRUE(first.Start(a, {"--stay"}, "", true));
  ASSERT_TRUE(second.Start(b, {"--stay"}, "", true));
  ASSERT_TRUE(launcher.Start(other, {"--stay"}, "", true));

  // Returns 0 when no process matches and TRUE when at least one was ended; names match without
  // regard to case.
  EXPECT_EQ(KillProcessByName(L"NOSUCH.EXE"), 0);
  EXPECT_EQ(KillProcessByName(L"RAVLO.EXE"), TRUE);
  EXPECT_FALSE(testsupport::ProcessRunning(first.Pid()));
  // Both copies end although they run from different folders.
  EXPECT_FALSE(testsupport::ProcessRunning(second.Pid()));
  EXPECT_EQ(first.WaitExit(), -1);  // ended and reaped before the call returned
  EXPECT_EQ(second.WaitExit(), -1);
  // A program with another file name is left running.
  EXPECT_TRUE(testsupport::ProcessRunning(launcher.Pid()));
  EXPECT_EQ(KillProcessByName(L"ravlo.exe"), 0);  // nothing left to end
}

TEST_F(SystemUtilsTest, CompatibilityMarkOnlyWhenTheKeyExists) {
  const wchar_t key[] =
      L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted";
  // A fresh machine has the key: the running program is marked in it.
  ASSERT_TRUE(SetCompatibilityPersisted());
  wchar_t program[MAX_PATH] = {0};
  // The value name is the running program's full Windows path.
  GetModuleFileNameW(NULL, program, MAX_PATH);
  HKEY opened = NULL;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened), ERROR_SUCCESS);
  DWORD type = 0, value = 0, size = sizeof(value);
  ASSERT_EQ(RegQueryValueExW(opened, program, NULL, &type, reinterpret_cast<LPBYTE>(&value), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  // The mark is a REG_DWORD of 1.
  EXPECT_EQ(value, 1u);
  RegCloseKey(opened);

  // Without the key nothing is marked, and the key is not created.
  HKEY parent = NULL;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER,
                          L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant",
                          0, KEY_ALL_ACCESS, &parent),
            ERROR_SUCCESS);
  // Removing the Persisted key sets up the case where the helper must decline.
  ASSERT_EQ(RegDeleteKeyW(parent, L"Persisted"), ERROR_SUCCESS);
  RegCloseKey(parent);
  EXPECT_FALSE(SetCompatibilityPersisted());
  // The key is still missing after the failed call.
  EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened), ERROR_SUCCESS);
}

TEST_F(SystemUtilsTest, MacAddressOfTheFirstEthernetAdapter) {
  const struct {
    const char* json;
    bool found;
    const wchar_t* mac;
  } cases[] = {
      {R"({"adapters": [{"type": 6, "mac": "00-1a-2b-3c-4d-5e"}]})", true, L"00-1A-2B-3C-4D-5E"},
      {R"({"adapters": [{"type": 71, "mac": "02-11-22-33-44-55"}, {"type": 6, "mac": "AA-BB-CC-DD-EE-0F"},
                        {"type": 6, "mac": "00-00-00-00-00-01"}]})", true, L"AA-BB-CC-DD-EE-0F"},
      {R"({"adapters": [{"type": 6, "mac": "00-1A-2B-3C"}, {"type": 6, "mac": "10-20-30-40-50-60"}]})", true,
       L"10-20-30-40-50-60"},
      {R"({"adapters": [{"type": 71, "mac": "02-11-22-33-44-55"}]})", false, L"untouched"},  // wireless only
      {R"({"adapters": []})", false, L"untouched"},
  };
  // A lowercase MAC comes back uppercase; a wireless adapter is skipped and the first Ethernet one
  // wins over a later one; a MAC of only four groups is passed over for the next adapter; with no
  // Ethernet adapter the call returns false and leaves the string untouched.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    WriteMachineJson(c.json);
    std::wstring mac = L"untouched";
    EXPECT_EQ(GetMacAddress(mac), c.found);
    EXPECT_EQ(mac, c.mac);
  }
}

}  // namespace
