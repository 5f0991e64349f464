// The C runtime's _wfopen: Windows paths, modes, read-only files, failures.
#include <windows.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "files_fixture.h"

namespace {

using testsupport::ReadHostFile;

// Closes a stream at the end of a scope.
struct Stream {
  FILE* f;
  ~Stream() {
    if (f) fclose(f);
  }
};

std::string ReadAll(FILE* file) {
  std::string text;
  char buffer[64];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  return text;
}

TEST_F(FilesTest, WfopenModesOnWindowsPaths) {
  Put("old.txt", "old");
  struct Case {
    const wchar_t* path;
    const wchar_t* mode;
    const char* write;     // written through the stream (null: nothing)
    const char* read;      // read back through the stream (null: nothing)
    const char* relative;  // the host file under C:\work afterwards
    const char* content;
  } cases[] = {
      {L"C:\\work\\old.txt", L"rb", nullptr, "old", "old.txt", "old"},
      {L"C:/work/./sub/../old.txt", L"r", nullptr, "old", "old.txt", "old"},
      {L"C:\\work\\old.txt", L"ab", "er", nullptr, "old.txt", "older"},
      {L"C:\\work\\old.txt", L"wb", "new", nullptr, "old.txt", "new"},
      {L"C:\\work\\made.txt", L"w", "made", nullptr, "made.txt", "made"},
      {L"C:\\work\\made.txt", L"ab+", "!", "made!", "made.txt", "made!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.path, c.path + wcslen(c.path)));
    Stream stream{_wfopen(c.path, c.mode)};
    ASSERT_NE(stream.f, nullptr);
    if (c.write) {
      ASSERT_GE(fputs(c.write, stream.f), 0);
    }
    if (c.read) {
      fflush(stream.f);
      rewind(stream.f);
      EXPECT_EQ(ReadAll(stream.f), c.read);
    }
    fclose(stream.f);
    stream.f = nullptr;
    EXPECT_EQ(ReadHostFile(Host(c.relative)), c.content);
  }
}

TEST_F(FilesTest, WfopenFailures) {
  Put("locked.txt", "keep");
  ::chmod(Host("locked.txt").c_str(), 0444);
  struct Case {
    const wchar_t* path;
    const wchar_t* mode;
    int error;
  } cases[] = {
      {L"C:\\work\\missing.txt", L"rb", ENOENT},
      {L"C:\\work\\nodir\\new.txt", L"wb", ENOENT},
      {L"Q:\\new.txt", L"wb", ENOENT},              // no such drive
      {L"\\\\server\\share\\a.txt", L"rb", ENOENT},  // not mapped
      {L"C:\\work\\locked.txt", L"wb", EACCES},     // read-only, even as root
      {L"C:\\work\\locked.txt", L"ab", EACCES},
      {L"C:\\work\\locked.txt", L"r+b", EACCES},
      {L"C:\\work\\old.txt", L"r\x4e2d", EINVAL},   // not a mode
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.path, c.path + wcslen(c.path)));
    errno = 0;
    Stream stream{_wfopen(c.path, c.mode)};
    EXPECT_EQ(stream.f, nullptr);
    EXPECT_EQ(errno, c.error);
  }
  EXPECT_EQ(ReadHostFile(Host("locked.txt")), "keep");
  // Reading a read-only file is fine.
  Stream reader{_wfopen(L"C:\\work\\locked.txt", L"rb")};
  ASSERT_NE(reader.f, nullptr);
  EXPECT_EQ(ReadAll(reader.f), "keep");
}

TEST_F(FilesTest, WfopenStreamsAreNotInherited) {
  Stream stream{_wfopen(L"C:\\work\\a.txt", L"wb")};
  ASSERT_NE(stream.f, nullptr);
  EXPECT_NE(fcntl(fileno(stream.f), F_GETFD) & FD_CLOEXEC, 0);
}

}  // namespace
