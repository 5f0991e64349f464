// Folders, deletion, copies, moves, attributes and times by name.
#include <windows.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "files_fixture.h"
#include "path_map.h"

namespace {

using testsupport::ReadHostFile;

DWORD Error() { return GetLastError(); }

TEST_F(FilesTest, FoldersCreateAndRemove) {
  EXPECT_TRUE(CreateDirectoryW(L"C:\\work\\a", nullptr));
  EXPECT_FALSE(CreateDirectoryW(L"C:\\work\\a", nullptr));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(L"C:\\work\\x\\y", nullptr));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(CreateDirectoryW(L"C:\\work\\a\\b\\", nullptr));  // a trailing backslash names the folder

  EXPECT_FALSE(RemoveDirectoryW(L"C:\\work\\a"));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  Put("file.txt", "x");
  EXPECT_FALSE(RemoveDirectoryW(L"C:\\work\\file.txt"));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_FALSE(DeleteFileW(L"C:\\work\\a"));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(RemoveDirectoryW(L"C:\\work\\a\\b"));
  EXPECT_TRUE(RemoveDirectoryW(L"C:\\work\\a"));
  EXPECT_FALSE(RemoveDirectoryW(L"C:\\work\\a"));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileW(L"C:\\work\\gone.txt"));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(DeleteFileW(L"C:\\work\\nodir\\gone.txt"));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST_F(FilesTest, ReadOnlyLivesInTheWriteBits) {
  Put("ro.txt", "keep");
  EXPECT_EQ(GetFileAttributesW(L"C:\\work\\ro.txt"), FILE_ATTRIBUTE_ARCHIVE);
  ASSERT_TRUE(SetFileAttributesW(L"C:\\work\\ro.txt", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(Mode(Host("ro.txt")) & 0222, 0u);
  EXPECT_EQ(GetFileAttributesW(L"C:\\work\\ro.txt"), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);

  EXPECT_FALSE(DeleteFileW(L"C:\\work\\ro.txt"));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(CreateFileW(L"C:\\work\\ro.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  Put("src.txt", "new");
  EXPECT_FALSE(CopyFileW(L"C:\\work\\src.txt", L"C:\\work\\ro.txt", FALSE));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(MoveFileExW(L"C:\\work\\src.txt", L"C:\\work\\ro.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(ReadHostFile(Host("ro.txt")), "keep");

  ASSERT_TRUE(SetFileAttributesW(L"C:\\work\\ro.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(L"C:\\work\\ro.txt"), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_TRUE(DeleteFileW(L"C:\\work\\ro.txt"));

  EXPECT_EQ(GetFileAttributesW(L"C:\\work"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(L"C:\\work\\"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(L"C:\\work\\ro.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(L"C:\\work\\no\\ro.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(L"C:\\work\\src.txt\\"), INVALID_FILE_ATTRIBUTES);
}

// A read-only folder still takes new files and may be renamed, but is not
// removed until the attribute is cleared.
TEST_F(FilesTest, ReadOnlyFolderTakesFilesButIsNotRemoved) {
  ASSERT_TRUE(CreateDirectoryW(L"C:\\work\\ro", nullptr));
  ASSERT_TRUE(SetFileAttributesW(L"C:\\work\\ro", FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesW(L"C:\\work\\ro"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY));
  HANDLE file = CreateFileW(L"C:\\work\\ro\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_TRUE(DeleteFileW(L"C:\\work\\ro\\new.txt"));
  EXPECT_FALSE(RemoveDirectoryW(L"C:\\work\\ro"));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(RemoveDirectoryW(L"\\\\?\\C:\\work\\ro"));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(MoveFileExW(L"C:\\work\\ro", L"C:\\work\\ro2", 0));
  ASSERT_TRUE(SetFileAttributesW(L"C:\\work\\ro2", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(L"C:\\work\\ro2"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_TRUE(RemoveDirectoryW(L"C:\\work\\ro2"));
}

TEST_F(FilesTest, UnixModeFromArchiveAttributes) {
  Put("tool", "#!/bin/sh\n");
  Put("data", "d");
  Put("locked", "l");
  ::mkdir(Host("dir").c_str(), 0700);
  struct Case {
    const wchar_t* path;
    const char* host;
    DWORD attributes;
    mode_t mode;
  } cases[] = {
      {L"C:\\work\\tool", "tool", 0x81ED8020u, 0755},      // 0755 file
      {L"C:\\work\\data", "data", 0x81A48020u, 0644},      // 0644 file
      {L"C:\\work\\locked", "locked", 0x81248021u, 0444},  // 0444 and read-only
      {L"C:\\work\\dir", "dir", 0x41ED8010u, 0755},        // 0755 folder
      {L"C:\\work\\data", "data", FILE_ATTRIBUTE_ARCHIVE, 0644},  // no extension: mode kept
      {L"C:\\work\\tool", "tool", 0x8DED8020u, 0755},  // 06755: set-id bits never applied
      {L"C:\\work\\data", "data", 0xA1FF8020u, 0644},  // a link item's 0777: not applied
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    ASSERT_TRUE(SetFileAttributesW(c.path, c.attributes));
    EXPECT_EQ(Mode(Host(c.host)), c.mode);
  }
  EXPECT_EQ(GetFileAttributesW(L"C:\\work\\locked") & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(SetFileAttributesW(L"C:\\work\\missing", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FilesTest, FileTimesRoundTripWithSubSeconds) {
  Put("t.txt", "t");
  SYSTEMTIME when = {};
  when.wYear = 2021;
  when.wMonth = 6;
  when.wDay = 1;
  when.wHour = 12;
  when.wMinute = 34;
  when.wSecond = 56;
  FILETIME written;
  ASSERT_TRUE(SystemTimeToFileTime(&when, &written));
  written.dwLowDateTime += 1234567;  // 0.1234567 s on top

  HANDLE file = CreateFileW(L"C:\\work\\t.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME accessBefore;
  ASSERT_TRUE(GetFileTime(file, nullptr, &accessBefore, nullptr));
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
  FILETIME back, access;
  ASSERT_TRUE(GetFileTime(file, nullptr, &access, &back));
  EXPECT_EQ(CompareFileTime(&back, &written), 0);
  EXPECT_EQ(CompareFileTime(&access, &accessBefore), 0);  // untouched
  CloseHandle(file);

  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(L"C:\\work\\t.txt", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(CompareFileTime(&found.ftLastWriteTime, &written), 0);
  SYSTEMTIME decoded;
  ASSERT_TRUE(FileTimeToSystemTime(&found.ftLastWriteTime, &decoded));
  EXPECT_EQ(decoded.wYear, 2021);
  EXPECT_EQ(decoded.wHour, 12);
  EXPECT_EQ(decoded.wMilliseconds, 123);
  EXPECT_EQ(decoded.wDayOfWeek, 2);  // a Tuesday

  // Reading handles cannot set times.
  file = CreateFileW(L"C:\\work\\t.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_FALSE(SetFileTime(file, nullptr, nullptr, &written));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(file);
}

TEST_F(FilesTest, CopyAndMove) {
  Put("a.txt", "alpha");
  Put("b.txt", "beta");
  ::chmod(Host("a.txt").c_str(), 0755);

  EXPECT_FALSE(CopyFileW(L"C:\\work\\a.txt", L"C:\\work\\b.txt", TRUE));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_TRUE(CopyFileW(L"C:\\work\\a.txt", L"C:\\work\\c.txt", TRUE));
  EXPECT_EQ(ReadHostFile(Host("c.txt")), "alpha");
  EXPECT_EQ(Mode(Host("c.txt")), 0755u);
  EXPECT_TRUE(CopyFileW(L"C:\\work\\a.txt", L"C:\\work\\b.txt", FALSE));
  EXPECT_EQ(ReadHostFile(Host("b.txt")), "alpha");
  EXPECT_FALSE(CopyFileW(L"C:\\work\\none.txt", L"C:\\work\\d.txt", FALSE));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  Put("b.txt", "beta");
  EXPECT_FALSE(MoveFileW(L"C:\\work\\a.txt", L"C:\\work\\b.txt"));  // replaces nothing
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(ReadHostFile(Host("b.txt")), "beta");
  EXPECT_TRUE(MoveFileExW(L"C:\\work\\a.txt", L"C:\\work\\b.txt", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadHostFile(Host("b.txt")), "alpha");
  EXPECT_FALSE(Exists(Host("a.txt")));
  EXPECT_TRUE(MoveFileW(L"C:\\work\\b.txt", L"C:\\work\\e.txt"));
  EXPECT_FALSE(MoveFileW(L"C:\\work\\b.txt", L"C:\\work\\f.txt"));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Folders move too, but never over something.
  ::mkdir(Host("d1").c_str(), 0755);
  ::mkdir(Host("d2").c_str(), 0755);
  Put("d1/in.txt", "in");
  EXPECT_FALSE(MoveFileW(L"C:\\work\\d1", L"C:\\work\\d2"));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(MoveFileW(L"C:\\work\\d1", L"C:\\work\\d3"));
  EXPECT_EQ(ReadHostFile(Host("d3/in.txt")), "in");
}

TEST_F(FilesTest, MoveAcrossFileSystems) {
  // Drive D: on a memory file system, when the machine root is not on one.
  char pattern[] = "/dev/shm/ravlo-drive-XXXXXX";
  if (!::mkdtemp(pattern)) GTEST_SKIP() << "no /dev/shm";
  const std::string other = pattern;
  std::filesystem::create_directory_symlink(other, Root() + "/drive_d");
  struct stat a, b;
  ::stat(Host("").c_str(), &a);
  ::stat(other.c_str(), &b);
  if (a.st_dev == b.st_dev) {
    std::filesystem::remove_all(other);
    GTEST_SKIP() << "one file system only";
  }
  Put("far.txt", "far");
  ::mkdir(Host("dir").c_str(), 0755);
  EXPECT_FALSE(MoveFileExW(L"C:\\work\\far.txt", L"D:\\far.txt", 0));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
  EXPECT_TRUE(MoveFileExW(L"C:\\work\\far.txt", L"D:\\far.txt", MOVEFILE_COPY_ALLOWED));
  EXPECT_EQ(ReadHostFile(other + "/far.txt"), "far");
  EXPECT_FALSE(Exists(Host("far.txt")));
  EXPECT_FALSE(MoveFileW(L"C:\\work\\dir", L"D:\\dir"));  // folders are not copied
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
  std::filesystem::remove_all(other);
}

}  // namespace
