// The temp folder, the program's path, free space, the current directory.
#include <windows.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "path_map.h"

namespace {

TEST_F(FilesTest, TempPathIsTheUsersTempFolder) {
  const std::wstring expected = L"C:\\Users\\User\\AppData\\Local\\Temp\\";
  EXPECT_EQ(GetTempPathW(0, nullptr), expected.size() + 1);
  wchar_t small[8];
  EXPECT_EQ(GetTempPathW(8, small), expected.size() + 1);
  wchar_t buffer[MAX_PATH];
  EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), expected.size());
  EXPECT_EQ(std::wstring(buffer), expected);
  EXPECT_TRUE(std::filesystem::is_directory(DriveC() + "/Users/User/AppData/Local/Temp"));
}

TEST_F(FilesTest, ModuleFileNameAndTruncation) {
  const std::wstring expected = win32::WindowsPathOfHost(std::filesystem::read_symlink("/proc/self/exe").string());
  ASSERT_EQ(expected.substr(0, 3), L"Z:\\");
  wchar_t buffer[MAX_PATH];
  SetLastError(ERROR_INVALID_DATA);
  ASSERT_EQ(GetModuleFileNameW(nullptr, buffer, MAX_PATH), expected.size());
  EXPECT_EQ(std::wstring(buffer), expected);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

  wchar_t small[5];
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
  EXPECT_EQ(std::wstring(small), expected.substr(0, 4));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(FilesTest, DiskFreeSpaceFromSettingsOrFileSystem) {
  ULARGE_INTEGER available, total, free;
  ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\", &available, &total, &free));
  EXPECT_GT(total.QuadPart, 0u);
  EXPECT_GE(total.QuadPart, free.QuadPart);

  WriteMachineJson(R"({"diskFree": {"C": 1073741824}})");
  ASSERT_TRUE(GetDiskFreeSpaceExW(L"C:\\work\\", &available, &total, &free));
  EXPECT_EQ(available.QuadPart, 1073741824u);
  EXPECT_EQ(free.QuadPart, 1073741824u);
  EXPECT_GE(total.QuadPart, free.QuadPart);

  EXPECT_FALSE(GetDiskFreeSpaceExW(L"D:\\", &available, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(GetDiskFreeSpaceExW(L"C:\\work\\missing\\", &available, nullptr, nullptr));
}

TEST_F(FilesTest, CurrentDirectory) {
  const std::string before = std::filesystem::current_path().string();
  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\work"));
  wchar_t buffer[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, buffer), 0u);
  EXPECT_EQ(std::wstring(buffer), L"C:\\work");
  Put("rel.txt", "r");
  EXPECT_NE(GetFileAttributesW(L"rel.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(SetCurrentDirectoryW(L"C:\\work\\none"));
  // A relative ".." stops at the drive's root, never reaching the machine
  // root or the host above it.
  Put("top.txt", "t");
  EXPECT_NE(GetFileAttributesW(L"..\\..\\..\\work\\top.txt"), INVALID_FILE_ATTRIBUTES);
  testsupport::WriteHostFile(Root() + "/outside.txt", "o");
  EXPECT_EQ(GetFileAttributesW(L"..\\..\\..\\outside.txt"), INVALID_FILE_ATTRIBUTES);
  HANDLE made = CreateFileW(L"..\\..\\escaped.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);
  EXPECT_NE(GetFileAttributesW(L"C:\\escaped.txt"), INVALID_FILE_ATTRIBUTES);
  ASSERT_EQ(::chdir(before.c_str()), 0);
}

}  // namespace
