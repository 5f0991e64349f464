// File handles: dispositions, data, pointer and size, share modes.
#include <windows.h>

#include <filesystem>
#include <string>

#include "files_fixture.h"
#include "path_map.h"
#include "standin_process.h"

namespace {

using testsupport::ReadHostFile;

// Closes a handle at the end of a scope.
struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

TEST_F(FilesTest, CreationDispositions) {
  Put("old.txt", "old content");
  struct Case {
    const wchar_t* path;
    DWORD disposition;
    bool opens;
    DWORD error;          // GetLastError afterwards
    const char* content;  // of the file afterwards (null: no file)
  } cases[] = {
      {L"C:\\work\\new1.txt", CREATE_NEW, true, ERROR_SUCCESS, ""},
      {L"C:\\work\\old.txt", CREATE_NEW, false, ERROR_FILE_EXISTS, "old content"},
      {L"C:\\work\\new2.txt", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {L"C:\\work\\nodir\\new.txt", OPEN_EXISTING, false, ERROR_PATH_NOT_FOUND, nullptr},
      {L"C:\\work\\nodir\\new.txt", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, nullptr},
      {L"C:\\work\\old.txt", OPEN_EXISTING, true, ERROR_SUCCESS, "old content"},
      {L"C:\\work\\old.txt", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old content"},
      {L"C:\\work\\new3.txt", OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
      {L"C:\\work\\old.txt", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {L"C:\\work\\new4.txt", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, nullptr},
      {L"Q:\\new.txt", CREATE_ALWAYS, false, ERROR_PATH_NOT_FOUND, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.path, c.path + wcslen(c.path)) << " " << c.disposition);
    Handle file{CreateFileW(c.path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL,
                            nullptr)};
    EXPECT_EQ(file.h != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(GetLastError(), c.error);
    const std::string host = win32::HostPath(c.path);
    if (c.content) {
      EXPECT_EQ(ReadHostFile(host), c.content);
    } else if (!host.empty()) {
      EXPECT_FALSE(Exists(host));
    }
  }
  // A folder opens only for its times and attributes.
  EXPECT_EQ(CreateFileW(L"C:\\work", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  Handle folder{CreateFileW(L"C:\\work", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  EXPECT_NE(folder.h, INVALID_HANDLE_VALUE);
}

TEST_F(FilesTest, ReadWritePointerAndSize) {
  Handle file{CreateFileW(L"C:\\work\\data.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr)};
  ASSERT_NE(file.h, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(file.h, "hello world", 11, &done, nullptr));
  EXPECT_EQ(done, 11u);
  EXPECT_EQ(GetFileSize(file.h, nullptr), 11u);

  EXPECT_EQ(SetFilePointer(file.h, 6, nullptr, FILE_BEGIN), 6u);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(file.h, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(done, 5u);  // short read at the end is success
  EXPECT_EQ(std::string(buffer, done), "world");
  ASSERT_TRUE(ReadFile(file.h, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(done, 0u);

  // Relative moves, the 64-bit form, a negative seek.
  EXPECT_EQ(SetFilePointer(file.h, -5, nullptr, FILE_END), 6u);
  LONG high = 1;  // 4 GiB + 2
  EXPECT_EQ(SetFilePointer(file.h, 2, &high, FILE_BEGIN), 2u);
  EXPECT_EQ(high, 1);
  LARGE_INTEGER move, now;
  move.QuadPart = -100;
  EXPECT_FALSE(SetFilePointerEx(file.h, move, &now, FILE_BEGIN));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));

  // Cut at the pointer.
  move.QuadPart = 5;
  ASSERT_TRUE(SetFilePointerEx(file.h, move, &now, FILE_BEGIN));
  EXPECT_EQ(now.QuadPart, 5);
  ASSERT_TRUE(SetEndOfFile(file.h));
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(file.h, &size));
  EXPECT_EQ(size.QuadPart, 5);
  EXPECT_TRUE(FlushFileBuffers(file.h));
  EXPECT_EQ(ReadHostFile(Host("data.bin")), "hello");

  // A read-only handle cannot write; a closed handle is gone.
  Handle reader{CreateFileW(L"C:\\work\\data.bin", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr)};
  EXPECT_EQ(reader.h, INVALID_HANDLE_VALUE);  // the first handle shares nothing
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  HANDLE closed = file.h;
  ASSERT_TRUE(CloseHandle(file.h));
  file.h = INVALID_HANDLE_VALUE;
  EXPECT_FALSE(WriteFile(closed, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  Handle again{CreateFileW(L"C:\\work\\data.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)};
  ASSERT_NE(again.h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteFile(again.h, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(FilesTest, ShareModesBetweenHandles) {
  Put("shared.txt", "x");
  const DWORD R = GENERIC_READ, W = GENERIC_WRITE;
  const DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SD = FILE_SHARE_DELETE;
  struct Case {
    DWORD access1, share1, access2, share2;
    bool secondOpens;
  } cases[] = {
      {R, SR, R, SR, true},
      {R, 0, R, SR | SW, false},     // first shares nothing
      {R, SR, W, SR | SW, false},    // first does not share writing
      {R, SR | SW, W, SW, false},    // second does not share the first's reading
      {R, SR | SW, W, SR | SW, true},
      {W, SR, R, SR | SW, true},
      {W, SR, R, SR, false},         // second forbids the first's writing
      {FILE_READ_ATTRIBUTES, 0, R | W, 0, true},  // no data access: no conflict
      {R | W, SR | SW | SD, R | W, SR | SW | SD, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.access1 << " " << c.share1 << " / " << c.access2 << " "
                                    << c.share2);
    Handle first{CreateFileW(L"C:\\work\\shared.txt", c.access1, c.share1, nullptr, OPEN_EXISTING, 0, nullptr)};
    ASSERT_NE(first.h, INVALID_HANDLE_VALUE);
    Handle second{CreateFileW(L"C:\\work\\shared.txt", c.access2, c.share2, nullptr, OPEN_EXISTING, 0, nullptr)};
    EXPECT_EQ(second.h != INVALID_HANDLE_VALUE, c.secondOpens);
    if (!c.secondOpens) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
  }
  // Closing the holder frees the file.
  HANDLE holder = CreateFileW(L"C:\\work\\shared.txt", R, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileW(L"C:\\work\\shared.txt", R, SR, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  CloseHandle(holder);
  Handle free{CreateFileW(L"C:\\work\\shared.txt", R | W, 0, nullptr, OPEN_EXISTING, 0, nullptr)};
  EXPECT_NE(free.h, INVALID_HANDLE_VALUE);
}

TEST_F(FilesTest, OpenFileBlocksDeleteMoveAndCopyOverIt) {
  Put("held.txt", "held");
  Put("other.txt", "other");
  {
    Handle held{CreateFileW(L"C:\\work\\held.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)};
    ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFileW(L"C:\\work\\held.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(MoveFileW(L"C:\\work\\held.txt", L"C:\\work\\moved.txt"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(CopyFileW(L"C:\\work\\other.txt", L"C:\\work\\held.txt", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    EXPECT_TRUE(CopyFileW(L"C:\\work\\held.txt", L"C:\\work\\copy.txt", FALSE));  // reading is shared
    EXPECT_EQ(ReadHostFile(Host("held.txt")), "held");
  }
  {
    Handle shared{CreateFileW(L"C:\\work\\held.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr)};
    EXPECT_TRUE(DeleteFileW(L"C:\\work\\held.txt"));
  }
  EXPECT_FALSE(Exists(Host("held.txt")));
}

TEST_F(FilesTest, RunningProgramCannotBeOpenedForWriting) {
  // A copy of a host program, running while the test opens it.
  std::filesystem::copy_file("/bin/sleep", Host("prog.exe"));
  ::chmod(Host("prog.exe").c_str(), 0755);
  const std::string program = Host("prog.exe");
  {
    testsupport::StandinProcess running;
    ASSERT_TRUE(running.Start(program, {"30"}));

    Handle writer{
        CreateFileW(L"C:\\work\\prog.exe", GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)};
    EXPECT_EQ(writer.h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    Put("new.exe", "new program");
    EXPECT_FALSE(CopyFileW(L"C:\\work\\new.exe", L"C:\\work\\prog.exe", FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    {
      Handle reader{
          CreateFileW(L"C:\\work\\prog.exe", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)};
      EXPECT_NE(reader.h, INVALID_HANDLE_VALUE);
    }
  }  // killed and reaped
  EXPECT_TRUE(CopyFileW(L"C:\\work\\new.exe", L"C:\\work\\prog.exe", FALSE));
  EXPECT_TRUE(ReadHostFile(Host("prog.exe")) == "new program");
}

}  // namespace
