// Windows' rules for file names: characters it refuses, the trailing dots
// and blanks its path normalisation drops, and the device names a file or
// folder cannot take, through every function that creates.
#include <windows.h>
#include <shlobj.h>

#include <errno.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "files_fixture.h"
#include "host_text.h"
#include "path_map.h"

namespace {

namespace fs = std::filesystem;

DWORD Error() { return GetLastError(); }

std::string Narrow(const std::wstring& text) { return win32::HostUtf8(text); }

class WindowsNamesTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    for (const char* dir : {"dir", "file", "move", "copy"}) ::mkdir(Host(dir).c_str(), 0755);
    Put("source.txt", "moved");
    Put("original.txt", "copied");
  }

  // Each creating function asked for the same name under its own folder.
  struct Answers {
    DWORD directory, file, move, copy;
  };
  Answers CreateEverywhere(const std::wstring& name) {
    Answers a{};
    SetLastError(0);
    a.directory = CreateDirectoryW((L"C:\\work\\dir\\" + name).c_str(), nullptr) ? 0 : Error();
    SetLastError(0);
    HANDLE h = CreateFileW((L"C:\\work\\file\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    a.file = h == INVALID_HANDLE_VALUE ? Error() : 0;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    SetLastError(0);
    a.move = MoveFileExW(L"C:\\work\\source.txt", (L"C:\\work\\move\\" + name).c_str(), MOVEFILE_COPY_ALLOWED)
                 ? 0
                 : Error();
    SetLastError(0);
    a.copy = CopyFileW(L"C:\\work\\original.txt", (L"C:\\work\\copy\\" + name).c_str(), TRUE) ? 0 : Error();
    return a;
  }
};

TEST_F(WindowsNamesTest, RefusedNamesCreateNothing) {
  struct Case {
    const wchar_t* name;
    DWORD folderError, fileError;
  } cases[] = {
      {L"bad|dir", ERROR_INVALID_NAME, ERROR_INVALID_NAME},
      {L"what?", ERROR_INVALID_NAME, ERROR_INVALID_NAME},
      {L"star*", ERROR_INVALID_NAME, ERROR_INVALID_NAME},
      {L"a<b", ERROR_INVALID_NAME, ERROR_INVALID_NAME},
      {L"a>b", ERROR_INVALID_NAME, ERROR_INVALID_NAME},
      {L"a:b", ERROR_INVALID_NAME, ERROR_INVALID_NAME},
      {L"say \"hi\"", ERROR_INVALID_NAME, ERROR_INVALID_NAME},
      {L"tab\there", ERROR_INVALID_NAME, ERROR_INVALID_NAME},
      {L"bell\x07", ERROR_INVALID_NAME, ERROR_INVALID_NAME},
      {L"bad|dir\\below", ERROR_INVALID_NAME, ERROR_INVALID_NAME},  // the folder's name is refused first
      {L"missing\\bad|name", ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},  // the walk stops at the missing folder
      {L"missing\\a?b\\c", ERROR_PATH_NOT_FOUND, ERROR_PATH_NOT_FOUND},
      // Device names: Windows opens the device, which is missing here.
      {L"CON", ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {L"nul", ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {L"Aux.txt", ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {L"prn .log", ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {L"com1", ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {L"LPT9.tar.gz", ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {L"con. ", ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND},  // "con" once normalised
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    const Answers a = CreateEverywhere(c.name);
    EXPECT_EQ(a.directory, c.folderError);
    EXPECT_EQ(a.file, c.fileError);
    EXPECT_EQ(a.move, c.fileError);
    EXPECT_EQ(a.copy, c.fileError);
    for (const char* dir : {"dir", "file", "move", "copy"}) EXPECT_TRUE(Listing(Host(dir)).empty()) << dir;
    EXPECT_TRUE(Exists(Host("source.txt")));
  }
}

TEST_F(WindowsNamesTest, AcceptedNamesAsWindowsStoresThem) {
  struct Case {
    const wchar_t* name;
    const char* stored;
  } cases[] = {
      {L"dir. ", "dir"},  // the last name loses its trailing dots and blanks
      {L"notes.txt...", "notes.txt"},
      {L"x . . ", "x"},
      {L" lead", " lead"},  // leading blanks stay
      {L".hidden", ".hidden"},
      {L"COM0", "COM0"},  // not device names
      {L"LPT10", "LPT10"},
      {L"CONSOLE.txt", "CONSOLE.txt"},
      {L"nul_", "nul_"},
      {L"安装 (x86) [1] {a} #%&+,;=@^`~'!", "安装 (x86) [1] {a} #%&+,;=@^`~'!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Narrow(c.name));
    Put("source.txt", "moved");
    const Answers a = CreateEverywhere(c.name);
    EXPECT_EQ(a.directory, 0u);
    EXPECT_EQ(a.file, 0u);
    EXPECT_EQ(a.move, 0u);
    EXPECT_EQ(a.copy, 0u);
    for (const char* dir : {"dir", "file", "move", "copy"}) {
      EXPECT_EQ(Listing(Host(dir)), std::set<std::string>{c.stored}) << dir;
      fs::remove(Host(dir) + "/" + c.stored);
    }
  }
}

TEST_F(WindowsNamesTest, OnlyTheLastNameLosesItsBlanks) {
  // A folder name before a separator keeps its blanks and loses one dot:
  // "dir \" and "dir. \" name folders of their own.
  ASSERT_TRUE(CreateDirectoryW(L"C:\\work\\sub", nullptr));
  EXPECT_TRUE(CreateDirectoryW(L"C:\\work\\sub.\\inner", nullptr));
  EXPECT_TRUE(fs::is_directory(Host("sub/inner")));
  EXPECT_FALSE(CreateDirectoryW(L"C:\\work\\sub \\x", nullptr));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(CreateDirectoryW(L"C:\\work\\sub \\", nullptr));  // a trailing separator keeps the blank
  EXPECT_TRUE(fs::is_directory(Host("sub ")));
  EXPECT_TRUE(CreateDirectoryW(L"C:\\work\\...\\", nullptr));  // dots alone are a name
  EXPECT_TRUE(fs::is_directory(Host("...")));
  // "." and ".." go first: what is left last then loses its blanks.
  EXPECT_TRUE(CreateDirectoryW(L"C:\\work\\last \\.", nullptr));
  EXPECT_TRUE(fs::is_directory(Host("last")));
  EXPECT_TRUE(CreateDirectoryW(L"C:\\work\\other. \\gone\\..", nullptr));
  EXPECT_TRUE(fs::is_directory(Host("other")));

  // Every function names the same file with or without the trailing dots.
  Put("sub/notes.txt", "text");
  EXPECT_EQ(GetFileAttributesW(L"C:\\work\\sub.\\notes.txt. "), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(L"C:\\work\\sub\\notes.txt..", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::wstring(found.cFileName), L"notes.txt");
  FindClose(search);
  EXPECT_TRUE(DeleteFileW(L"C:\\work\\sub\\notes.txt "));
  EXPECT_FALSE(Exists(Host("sub/notes.txt")));
  EXPECT_EQ(GetFileAttributesW(L"C:\\work\\a|b"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

TEST_F(WindowsNamesTest, RuntimeShellAndHostPathsFollowTheRules) {
  // The C runtime: EINVAL for a refused name, ENOENT for a device name.
  errno = 0;
  EXPECT_EQ(_wfopen(L"C:\\work\\a|b.txt", L"w"), nullptr);
  EXPECT_EQ(errno, EINVAL);
  errno = 0;
  EXPECT_EQ(_wfopen(L"C:\\work\\nul.txt", L"a"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  FILE* stream = _wfopen(L"C:\\work\\log.txt. ", L"w");
  ASSERT_NE(stream, nullptr);
  fclose(stream);
  EXPECT_TRUE(Exists(Host("log.txt")));

  // SHCreateDirectoryExW creates folder after folder and stops at the first
  // name Windows refuses.
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"C:\\work\\bad|dir\\c", nullptr), ERROR_INVALID_NAME);
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"C:\\work\\tree\\a*b\\c", nullptr), ERROR_INVALID_NAME);
  EXPECT_EQ(Listing(Host("")), (std::set<std::string>{"copy", "dir", "file", "log.txt", "move", "original.txt",
                                                       "source.txt", "tree"}));
  EXPECT_TRUE(Listing(Host("tree")).empty());
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"C:\\work\\tree\\LPT1\\c", nullptr), ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(Listing(Host("tree")).empty());
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, L"C:\\work\\tree\\one. \\two. ", nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(fs::is_directory(Host("tree/one. /two")));

  IStream* file = nullptr;
  EXPECT_EQ(SHCreateStreamOnFileEx(L"C:\\work\\aux.bin", STGM_CREATE | STGM_WRITE, FILE_ATTRIBUTE_NORMAL, TRUE,
                                   nullptr, &file),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(file, nullptr);

  // The host's own files under Z: keep their paths.
  std::wstring hostWork = L"Z:" + win32::WideFromHostUtf8(Host(""));
  for (auto& c : hostWork) {
    if (c == L'/') c = L'\\';
  }
  HANDLE h = CreateFileW((hostWork + L"\\from_z.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_TRUE(Exists(Host("from_z.txt")));
  EXPECT_FALSE(CreateDirectoryW((hostWork + L"\\a|b").c_str(), nullptr));
  EXPECT_EQ(Error(), static_cast<DWORD>(ERROR_INVALID_NAME));
}

}  // namespace
