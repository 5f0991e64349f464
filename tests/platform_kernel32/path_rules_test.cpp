// Windows' rules for whole paths through every file function: MAX_PATH and
// the shorter limit for a folder to create, the trailing dots and blanks of
// each component, a trailing separator, drive roots, and a path rooted
// without a drive.
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "files_fixture.h"
#include "host_text.h"
#include "path_map.h"

namespace {

namespace fs = std::filesystem;

constexpr DWORD kOk = 0;

std::string Narrow(const std::wstring& text) { return win32::HostUtf8(text); }

// The answer of one call: 0 for success, else the last error.
DWORD Answer(bool ok) { return ok ? kOk : GetLastError(); }

class PathRulesTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    cwd_ = fs::current_path().string();
  }
  void TearDown() override {
    ASSERT_EQ(::chdir(cwd_.c_str()), 0);
    FilesTest::TearDown();
  }

  // C:\work\<folder> whose full path has `length` characters, made on the host.
  std::wstring DeepFolder(size_t length) {
    const std::wstring prefix = L"C:\\work\\";
    const std::wstring path = prefix + std::wstring(length - prefix.size(), L'd');
    fs::create_directories(Host(Narrow(path.substr(prefix.size()))));
    return path;
  }
  // A name that makes folder + "\" + name `length` characters long.
  static std::wstring NameFor(const std::wstring& folder, size_t length, wchar_t fill = L'f') {
    return std::wstring(length - folder.size() - 1, fill);
  }
  // Host path of a Windows path under C:\work.
  std::string HostOfWork(const std::wstring& windows) const {
    std::string relative = Narrow(windows.substr(8));
    for (auto& c : relative) {
      if (c == '\\') c = '/';
    }
    return Host(relative);
  }

 private:
  std::string cwd_;
};

// Each function that takes a path, at 259 characters (the most Windows
// accepts without \\?\) and at 260, on a file that is there: the layer
// refuses the long path whatever is behind it.
TEST_F(PathRulesTest, MaxPathHoldsForEveryFileFunction) {
  const std::wstring folder = DeepFolder(230);
  struct Call {
    const char* name;
    std::function<DWORD(const std::wstring& existing, const std::wstring& fresh)> run;
    DWORD tooLong;
  } calls[] = {
      {"CreateFileW open",
       [](const std::wstring& existing, const std::wstring&) {
         HANDLE h = CreateFileW(existing.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
         if (h == INVALID_HANDLE_VALUE) return GetLastError();
         CloseHandle(h);
         return kOk;
       },
       ERROR_PATH_NOT_FOUND},
      {"CreateFileW create",
       [](const std::wstring&, const std::wstring& fresh) {
         HANDLE h = CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
         if (h == INVALID_HANDLE_VALUE) return GetLastError();
         CloseHandle(h);
         return kOk;
       },
       ERROR_PATH_NOT_FOUND},
      {"GetFileAttributesW",
       [](const std::wstring& existing, const std::wstring&) {
         return GetFileAttributesW(existing.c_str()) == INVALID_FILE_ATTRIBUTES ? GetLastError() : kOk;
       },
       ERROR_PATH_NOT_FOUND},
      {"FindFirstFileW",
       [](const std::wstring& existing, const std::wstring&) {
         WIN32_FIND_DATAW data;
         HANDLE h = FindFirstFileW(existing.c_str(), &data);
         if (h == INVALID_HANDLE_VALUE) return GetLastError();
         FindClose(h);
         return kOk;
       },
       ERROR_PATH_NOT_FOUND},
      {"CopyFileW from",
       [](const std::wstring& existing, const std::wstring&) {
         return Answer(CopyFileW(existing.c_str(), L"C:\\work\\copied.txt", FALSE));
       },
       ERROR_PATH_NOT_FOUND},
      {"CopyFileW to",
       [](const std::wstring&, const std::wstring& fresh) {
         return Answer(CopyFileW(L"C:\\work\\source.txt", fresh.c_str(), TRUE));
       },
       ERROR_PATH_NOT_FOUND},
      {"MoveFileExW to",
       [](const std::wstring&, const std::wstring& fresh) {
         return Answer(MoveFileExW(L"C:\\work\\mover.txt", fresh.c_str(), 0));
       },
       ERROR_PATH_NOT_FOUND},
      {"MoveFileExW from",
       [](const std::wstring& existing, const std::wstring&) {
         return Answer(MoveFileExW(existing.c_str(), L"C:\\work\\moved.txt", 0));
       },
       ERROR_PATH_NOT_FOUND},
      {"DeleteFileW",
       [](const std::wstring& existing, const std::wstring&) { return Answer(DeleteFileW(existing.c_str())); },
       ERROR_PATH_NOT_FOUND},
      {"SHCreateStreamOnFileEx",
       [](const std::wstring& existing, const std::wstring&) {
         IStream* stream = nullptr;
         const HRESULT hr = SHCreateStreamOnFileEx(existing.c_str(), STGM_READ, 0, FALSE, nullptr, &stream);
         if (stream) stream->Release();
         return hr == S_OK ? kOk : static_cast<DWORD>(hr & 0xFFFF);
       },
       ERROR_PATH_NOT_FOUND},
  };
  for (const auto& call : calls) {
    for (const size_t length : {size_t{259}, size_t{260}}) {
      SCOPED_TRACE(std::string(call.name) + " at " + std::to_string(length));
      const std::wstring existing = folder + L"\\" + NameFor(folder, length);
      const std::wstring fresh = folder + L"\\" + NameFor(folder, length, L'n');
      ASSERT_EQ(existing.size(), length);
      testsupport::WriteHostFile(HostOfWork(existing), "x");
      Put("source.txt", "s");
      Put("mover.txt", "m");
      SetLastError(0);
      const DWORD answer = call.run(existing, fresh);
      EXPECT_EQ(answer, length < 260 ? kOk : call.tooLong);
      if (length == 260) {
        EXPECT_TRUE(Exists(HostOfWork(existing)));  // refused, not removed
        EXPECT_FALSE(Exists(HostOfWork(fresh)));    // nor created
      }
      fs::remove(HostOfWork(existing));
      fs::remove(HostOfWork(fresh));
      fs::remove(Host("copied.txt"));
      fs::remove(Host("moved.txt"));
    }
  }

  // The C runtime turns the refusal into ENOENT.
  const std::wstring long260 = folder + L"\\" + NameFor(folder, 260);
  testsupport::WriteHostFile(HostOfWork(long260), "x");
  for (const wchar_t* mode : {L"r", L"w", L"a"}) {
    errno = 0;
    EXPECT_EQ(_wfopen(long260.c_str(), mode), nullptr) << Narrow(mode);
    EXPECT_EQ(errno, ENOENT);
  }
  EXPECT_EQ(testsupport::ReadHostFile(HostOfWork(long260)), "x");
  FILE* file = _wfopen((folder + L"\\" + NameFor(folder, 259)).c_str(), L"w");
  ASSERT_NE(file, nullptr);
  fclose(file);
}

// A folder of 260 characters or more cannot be removed or entered either;
// one to be created stops at 247 (CreateDirectoryW and SHCreateDirectoryExW
// both give ERROR_FILENAME_EXCED_RANGE past it, also past MAX_PATH); the
// current directory, kept with a trailing backslash, stops at 258.
TEST_F(PathRulesTest, FolderLimits) {
  const std::wstring base = DeepFolder(200);
  struct Case {
    size_t length;
    DWORD create, shellCreate;
  } cases[] = {
      {247, kOk, kOk},
      {248, ERROR_FILENAME_EXCED_RANGE, ERROR_FILENAME_EXCED_RANGE},
      {259, ERROR_FILENAME_EXCED_RANGE, ERROR_FILENAME_EXCED_RANGE},
      {260, ERROR_FILENAME_EXCED_RANGE, ERROR_FILENAME_EXCED_RANGE},
      {300, ERROR_FILENAME_EXCED_RANGE, ERROR_FILENAME_EXCED_RANGE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::wstring path = base + L"\\" + NameFor(base, c.length);
    SetLastError(0);
    EXPECT_EQ(Answer(CreateDirectoryW(path.c_str(), nullptr)), c.create);
    EXPECT_EQ(fs::is_directory(HostOfWork(path)), c.create == kOk);
    fs::remove(HostOfWork(path));
    const std::wstring shellPath = base + L"\\" + NameFor(base, c.length, L's');
    EXPECT_EQ(static_cast<DWORD>(SHCreateDirectoryExW(nullptr, shellPath.c_str(), nullptr)), c.shellCreate);
    EXPECT_EQ(fs::is_directory(HostOfWork(shellPath)), c.shellCreate == kOk);
    fs::remove(HostOfWork(shellPath));
  }
  // With its trailing backslash the full path is 248.
  EXPECT_FALSE(CreateDirectoryW((base + L"\\" + NameFor(base, 247) + L"\\").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));

  // Folders made past the limit (as \\?\ would make them) are seen up to
  // 259 characters and no further.
  for (const size_t length : {size_t{258}, size_t{259}, size_t{260}}) {
    SCOPED_TRACE(length);
    const std::wstring path = base + L"\\" + NameFor(base, length, L'r');
    fs::create_directories(HostOfWork(path));
    const DWORD attributes = GetFileAttributesW(path.c_str());
    EXPECT_EQ(attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : kOk,
              length < 260 ? kOk : static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    const DWORD entered = Answer(SetCurrentDirectoryW(path.c_str()));
    EXPECT_EQ(entered, length < 259 ? kOk : static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\work"));
    EXPECT_EQ(Answer(RemoveDirectoryW(path.c_str())), length < 260 ? kOk : static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(fs::exists(HostOfWork(path)), length == 260);
    fs::remove(HostOfWork(path));
  }
}

// A relative path is measured as the full path it becomes.
TEST_F(PathRulesTest, RelativePathsCountTheCurrentDirectory) {
  const std::wstring folder = DeepFolder(240);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
  const std::wstring fits = NameFor(folder, 259);
  const std::wstring tooLong = NameFor(folder, 260);
  HANDLE h = CreateFileW(fits.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(CreateFileW(tooLong.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(Exists(HostOfWork(folder + L"\\" + tooLong)));
  // ".." is resolved first: the full path is short again.
  EXPECT_TRUE(CopyFileW(fits.c_str(), (L"..\\" + std::wstring(10, L'c') + L"\\..\\short.txt").c_str(), TRUE));
  EXPECT_TRUE(Exists(Host("short.txt")));
}

// Win32 normalisation trims the last component of its trailing dots and
// blanks unless a separator follows, and a component before a separator of
// one trailing dot only: "dirb \f.txt" lies in a folder "dirb ", which a
// path ending in "dirb " does not name.
TEST_F(PathRulesTest, TrailingDotsAndBlanksPerComponent) {
  const std::string c = DriveC();
  struct Case {
    const wchar_t* windows;
    std::string host;
  } cases[] = {
      {L"C:\\work\\dirb \\f.txt", c + "/work/dirb /f.txt"},
      {L"C:\\work\\dirb ", c + "/work/dirb"},
      {L"C:\\work\\dirb \\", c + "/work/dirb "},
      {L"C:\\work\\dir.\\f.txt", c + "/work/dir/f.txt"},
      {L"C:\\work\\dir..\\f.txt", c + "/work/dir./f.txt"},
      {L"C:\\work\\dir. \\f.txt", c + "/work/dir. /f.txt"},
      {L"C:\\work\\dir. ", c + "/work/dir"},
      {L"C:\\work\\dir.\\", c + "/work/dir"},
      {L"C:\\work\\...\\f", c + "/work/.../f"},  // three dots before a separator: a name
      {L"C:\\work\\...\\", c + "/work/..."},
      {L"C:\\work\\...", c + "/work"},  // and at the end nothing: the folder above
      {L"C:\\work\\a\\. . ", c + "/work/a"},
      {L"C:\\work\\a \\..\\b", c + "/work/b"},
  };
  for (const auto& tc : cases) {
    std::string host;
    ASSERT_TRUE(win32::MapToHostPath(tc.windows, &host)) << Narrow(tc.windows);
    EXPECT_EQ(host, tc.host) << Narrow(tc.windows);
  }

  // An archive item "dirb /f.txt" written as a program would: the folder
  // made for it and the one its file lands in are one folder, "dirb ".
  ASSERT_TRUE(CreateDirectoryW(L"C:\\work\\x\\", nullptr));
  ASSERT_TRUE(CreateDirectoryW(L"C:\\work\\x\\dirb \\", nullptr));
  HANDLE h = CreateFileW(L"C:\\work\\x\\dirb \\f.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
  EXPECT_EQ(Listing(Host("x")), std::set<std::string>{"dirb "});
  // A search lists it by its stored name; that name at the end of a path
  // names another folder.
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(L"C:\\work\\x\\d*", &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  FindClose(search);
  EXPECT_EQ(std::wstring(found.cFileName), L"dirb ");
  EXPECT_EQ(GetFileAttributesW(L"C:\\work\\x\\dirb "), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(L"C:\\work\\x\\dirb \\"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
}

// A path ending in a separator names a folder: no function creates a file
// under it, and none takes a file for it.
TEST_F(PathRulesTest, TrailingSeparatorNamesAFolder) {
  Put("a.txt", "a");
  ::mkdir(Host("folder").c_str(), 0755);
  struct Call {
    const char* name;
    std::function<DWORD(const std::wstring&)> create;
  } calls[] = {
      {"CreateFileW",
       [](const std::wstring& target) {
         HANDLE h = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
         if (h == INVALID_HANDLE_VALUE) return GetLastError();
         CloseHandle(h);
         return kOk;
       }},
      {"CopyFileW", [](const std::wstring& target) { return Answer(CopyFileW(L"C:\\work\\a.txt", target.c_str(), FALSE)); }},
      {"MoveFileExW",
       [](const std::wstring& target) {
         return Answer(MoveFileExW(L"C:\\work\\a.txt", target.c_str(), MOVEFILE_REPLACE_EXISTING));
       }},
      {"SHCreateStreamOnFileEx",
       [](const std::wstring& target) {
         IStream* stream = nullptr;
         const HRESULT hr =
             SHCreateStreamOnFileEx(target.c_str(), STGM_CREATE | STGM_WRITE, FILE_ATTRIBUTE_NORMAL, TRUE, nullptr, &stream);
         if (stream) stream->Release();
         return hr == S_OK ? kOk : static_cast<DWORD>(hr & 0xFFFF);
       }},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.name);
    // A folder that is not there: the new file's name is refused.
    EXPECT_EQ(call.create(L"C:\\work\\newdir\\"), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(call.create(L"C:\\work\\newdir/"), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(Exists(Host("newdir")));
    // A file there is not a folder.
    Put("b.txt", "b");
    EXPECT_EQ(call.create(L"C:\\work\\b.txt\\"), static_cast<DWORD>(ERROR_INVALID_NAME));
    EXPECT_EQ(testsupport::ReadHostFile(Host("b.txt")), "b");
    // A folder there is a folder, which no file replaces.
    EXPECT_EQ(call.create(L"C:\\work\\folder\\"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(fs::is_directory(Host("folder")));
    EXPECT_EQ(testsupport::ReadHostFile(Host("a.txt")), "a");
  }

  // The C runtime: a missing folder is ENOENT, a file taken for a folder EINVAL.
  errno = 0;
  EXPECT_EQ(_wfopen(L"C:\\work\\newdir\\", L"w"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(Exists(Host("newdir")));
  for (const wchar_t* mode : {L"r", L"a", L"w"}) {
    errno = 0;
    EXPECT_EQ(_wfopen(L"C:\\work\\b.txt\\", mode), nullptr) << Narrow(mode);
    EXPECT_EQ(errno, EINVAL);
  }
  EXPECT_EQ(testsupport::ReadHostFile(Host("b.txt")), "b");

  // Reading and removing a file by a folder's path.
  EXPECT_FALSE(DeleteFileW(L"C:\\work\\b.txt\\"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  EXPECT_FALSE(MoveFileExW(L"C:\\work\\b.txt\\", L"C:\\work\\c.txt", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  IStream* stream = nullptr;
  EXPECT_EQ(SHCreateStreamOnFileEx(L"C:\\work\\b.txt\\", STGM_READ, 0, FALSE, nullptr, &stream),
            HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
  EXPECT_TRUE(Exists(Host("b.txt")));
  // Folders keep taking one.
  EXPECT_TRUE(CreateDirectoryW(L"C:\\work\\made\\", nullptr));
  EXPECT_TRUE(MoveFileExW(L"C:\\work\\b.txt", L"C:\\work\\made\\b.txt", 0));
  EXPECT_EQ(GetFileAttributesW(L"C:\\work\\made\\"), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_TRUE(SetCurrentDirectoryW(L"C:\\work\\made\\"));
}

// A drive's root is neither removed nor renamed, however it is named.
TEST_F(PathRulesTest, DriveRootsStay) {
  ASSERT_EQ(::mkdir((Root() + "/drive_d").c_str(), 0755), 0);
  std::wstring rootOfD = L"Z:" + win32::WideFromHostUtf8(Root() + "/drive_d");
  for (auto& ch : rootOfD) {
    if (ch == L'/') ch = L'\\';
  }
  for (const std::wstring& root : {std::wstring(L"D:\\"), std::wstring(L"d:"), std::wstring(L"D:\\work\\.."),
                                   std::wstring(L"C:\\"), rootOfD, std::wstring(L"Z:\\")}) {
    SCOPED_TRACE(Narrow(root));
    SetLastError(0);
    EXPECT_FALSE(RemoveDirectoryW(root.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(MoveFileExW(root.c_str(), L"C:\\work\\renamed", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(MoveFileExW(root.c_str(), L"C:\\work\\renamed", MOVEFILE_COPY_ALLOWED | MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  // From inside the drive: "." and a driveless "\" are its root too.
  ASSERT_TRUE(SetCurrentDirectoryW(L"D:\\"));
  EXPECT_FALSE(RemoveDirectoryW(L"."));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(RemoveDirectoryW(L"\\"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(fs::is_directory(Root() + "/drive_d"));
  EXPECT_TRUE(fs::is_directory(DriveC()));
  EXPECT_FALSE(Exists(Host("renamed")));
  // What is inside a root still goes.
  ASSERT_TRUE(CreateDirectoryW(L"D:\\sub", nullptr));
  EXPECT_TRUE(MoveFileExW(L"D:\\sub", L"D:\\sub2", 0));
  EXPECT_TRUE(RemoveDirectoryW(L"D:\\sub2"));
}

// A drive-relative path ("C:name") lies in the current directory when that
// is on its drive, else in the drive's root; GetFullPathNameW says the same.
TEST_F(PathRulesTest, DriveRelativePathsFollowTheCurrentDirectoryOfTheirDrive) {
  ASSERT_EQ(::mkdir((Root() + "/drive_d").c_str(), 0755), 0);
  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\work"));
  std::string host;
  ASSERT_TRUE(win32::MapToHostPath(L"C:a.txt", &host));
  EXPECT_EQ(host, DriveC() + "/work/a.txt");
  ASSERT_TRUE(win32::MapToHostPath(L"D:a.txt", &host));
  EXPECT_EQ(host, Root() + "/drive_d/a.txt");
  for (const wchar_t* path : {L"C:a.txt", L"c:sub\\..\\a.txt", L"D:a.txt"}) {
    wchar_t full[MAX_PATH];
    ASSERT_GT(GetFullPathNameW(path, MAX_PATH, full, nullptr), 0u);
    std::string fullHost;
    ASSERT_TRUE(win32::MapToHostPath(full, &fullHost));
    ASSERT_TRUE(win32::MapToHostPath(path, &host));
    EXPECT_EQ(fullHost, host);
  }
  HANDLE file = CreateFileW(L"C:made.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_TRUE(Exists(Host("made.txt")));
}

// A path rooted without a drive is on the current directory's drive.
TEST_F(PathRulesTest, DrivelessRootedPathsFollowTheCurrentDrive) {
  ASSERT_EQ(::mkdir((Root() + "/drive_d").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((Root() + "/drive_d/work").c_str(), 0755), 0);
  Put("a.txt", "on c");
  testsupport::WriteHostFile(Root() + "/drive_d/work/a.txt", "on d");

  ASSERT_TRUE(SetCurrentDirectoryW(L"D:\\work"));
  std::string host;
  ASSERT_TRUE(win32::MapToHostPath(L"\\work\\a.txt", &host));
  EXPECT_EQ(host, Root() + "/drive_d/work/a.txt");
  EXPECT_TRUE(DeleteFileW(L"\\work\\a.txt"));
  EXPECT_FALSE(Exists(Root() + "/drive_d/work/a.txt"));
  EXPECT_EQ(testsupport::ReadHostFile(Host("a.txt")), "on c");
  EXPECT_TRUE(CopyFileW(L"C:\\work\\a.txt", L"/work/b.txt", TRUE));
  EXPECT_TRUE(Exists(Root() + "/drive_d/work/b.txt"));

  ASSERT_TRUE(SetCurrentDirectoryW(L"C:\\work"));
  ASSERT_TRUE(win32::MapToHostPath(L"\\work\\a.txt", &host));
  EXPECT_EQ(host, DriveC() + "/work/a.txt");
  EXPECT_TRUE(DeleteFileW(L"\\work\\a.txt"));
  EXPECT_FALSE(Exists(Host("a.txt")));
  EXPECT_TRUE(Exists(Root() + "/drive_d/work/b.txt"));
  // "\" alone is the root of the current drive.
  ASSERT_TRUE(SetCurrentDirectoryW(L"D:\\work"));
  ASSERT_TRUE(SetCurrentDirectoryW(L"\\"));
  wchar_t current[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
  EXPECT_EQ(std::wstring(current), L"D:\\");
}

}  // namespace
