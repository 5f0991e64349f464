// Paths through the \\?\ prefix: past MAX_PATH for the functions Windows
// gives long paths, verbatim (nothing resolved, trimmed or turned around),
// and refused where Windows refuses them.
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <errno.h>

#include <cstdio>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "host_text.h"

namespace {

using testsupport::ReadHostFile;

constexpr DWORD kOk = 0;
const std::wstring kPrefix = L"\\\\?\\";

// The answer of one call: 0 for success, else the last error.
DWORD Answer(bool ok) { return ok ? kOk : GetLastError(); }

struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

class LongPathsTest : public FilesTest {
 protected:
  // C:\work\<folders> making `length` characters with the last name, each
  // folder made by CreateDirectoryW through the prefix; the file's path
  // (without the prefix) is returned.
  static std::wstring MakeFolderChain(size_t length, wchar_t fill = L'd') {
    std::wstring path = L"C:\\work";
    const size_t lastName = 12;  // "\file-nn.txt" and the like
    while (path.size() + 1 + lastName < length) {
      const size_t name = std::min<size_t>(120, length - path.size() - 1 - lastName - 1);
      path += L"\\" + std::wstring(name == 0 ? 1 : name, fill);
      EXPECT_TRUE(CreateDirectoryW((kPrefix + path).c_str(), nullptr)) << GetLastError() << " at " << path.size();
    }
    return path + L"\\" + std::wstring(length - path.size() - 1, L'f');
  }
  // The names of a folder through FindFirstFileW with "*.*".
  static std::vector<std::wstring> Find(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW((folder + L"\\*.*").c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      names.push_back(data.cFileName);
    } while (FindNextFileW(search, &data));
    FindClose(search);
    return names;
  }
  static std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.rfind(L'\\')); }
  static std::wstring NameOf(const std::wstring& path) { return path.substr(path.rfind(L'\\') + 1); }
};

// A file at 300, 1,000 and 5,000 characters (past the host's own PATH_MAX): made, written, read, found,
// renamed to an ordinary path and back, its attributes set, deleted; its
// folders removed one by one.
TEST_F(LongPathsTest, FileBeyondMaxPathLivesThroughEveryCall) {
  for (const size_t length : {300u, 1000u, 5000u}) {
    SCOPED_TRACE(length);
    const std::wstring path = MakeFolderChain(length);
    ASSERT_EQ(path.size(), length);
    const std::wstring file = kPrefix + path;
    {
      Handle h{CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)};
      ASSERT_NE(h.h, INVALID_HANDLE_VALUE) << GetLastError();
      DWORD written = 0;
      ASSERT_TRUE(WriteFile(h.h, "long", 4, &written, nullptr));
    }
    // The same file without the prefix: past MAX_PATH, not found.
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    {
      Handle h{CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)};
      ASSERT_NE(h.h, INVALID_HANDLE_VALUE) << GetLastError();
      char buffer[8] = {};
      DWORD read = 0;
      ASSERT_TRUE(ReadFile(h.h, buffer, sizeof buffer, &read, nullptr));
      EXPECT_EQ(std::string(buffer, read), "long");
    }
    EXPECT_EQ(Find(kPrefix + FolderOf(path)), (std::vector<std::wstring>{L".", L"..", NameOf(path)}));
    WIN32_FIND_DATAW data;
    HANDLE one = FindFirstFileW(file.c_str(), &data);
    ASSERT_NE(one, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.cFileName, NameOf(path));
    FindClose(one);

    EXPECT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY, static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(Answer(DeleteFileW(file.c_str())), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL));

    // Into an ordinary path and back, also as a copy.
    EXPECT_EQ(Answer(MoveFileExW(file.c_str(), L"C:\\work\\short.txt", MOVEFILE_REPLACE_EXISTING)), kOk);
    EXPECT_EQ(ReadHostFile(Host("short.txt")), "long");
    EXPECT_EQ(Answer(MoveFileW(L"C:\\work\\short.txt", file.c_str())), kOk);
    EXPECT_EQ(Answer(CopyFileW(file.c_str(), L"C:\\work\\copy.txt", TRUE)), kOk);
    EXPECT_EQ(Answer(CopyFileW(L"C:\\work\\copy.txt", file.c_str(), FALSE)), kOk);
    EXPECT_EQ(Answer(DeleteFileW(L"C:\\work\\copy.txt")), kOk);

    EXPECT_EQ(Answer(DeleteFileW(file.c_str())), kOk);
    EXPECT_EQ(GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    for (std::wstring folder = FolderOf(path); folder != L"C:\\work"; folder = FolderOf(folder)) {
      ASSERT_EQ(Answer(RemoveDirectoryW((kPrefix + folder).c_str())), kOk) << folder.size();
    }
    EXPECT_EQ(Listing(Host("")), std::set<std::string>{});
  }
}

// A chain of folders 600 characters deep, one CreateDirectoryW at a time,
// and removed again; without the prefix the same folders stop at 248.
TEST_F(LongPathsTest, FolderChainPastTheFolderLimit) {
  const std::wstring deepest = FolderOf(MakeFolderChain(600 + 13));
  ASSERT_GE(deepest.size(), 590u);
  EXPECT_EQ(GetFileAttributesW((kPrefix + deepest).c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_EQ(Answer(CreateDirectoryW((kPrefix + deepest).c_str(), nullptr)), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  const std::wstring tooDeep = deepest.substr(0, 250);
  EXPECT_EQ(Answer(CreateDirectoryW(tooDeep.c_str(), nullptr)), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  // A folder that is not empty stays.
  EXPECT_EQ(Answer(RemoveDirectoryW((kPrefix + FolderOf(deepest)).c_str())), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  for (std::wstring folder = deepest; folder != L"C:\\work"; folder = FolderOf(folder)) {
    ASSERT_EQ(Answer(RemoveDirectoryW((kPrefix + folder + L"\\").c_str())), kOk) << folder.size();
  }
  EXPECT_EQ(Listing(Host("")), std::set<std::string>{});
}

// Verbatim: nothing is resolved or trimmed, and the names the file system
// refuses are refused; the folder walk still stops at a missing folder first.
TEST_F(LongPathsTest, NamesReachTheFileSystemAsWritten) {
  Put("a.txt", "a");
  struct Case {
    const char* what;
    std::wstring path;  // under \\?\C:\work\ .
    DWORD create;       // answer of CreateFileW CREATE_NEW
    const char* host;   // name made under C:\work (null: nothing)
  } cases[] = {
      {"trailing dot kept", L"name.", kOk, "name."},
      {"trailing blank kept", L"name ", kOk, "name "},
      {"device name", L"CON", kOk, "CON"},
      {"slash", L"sub/x", ERROR_INVALID_NAME, nullptr},
      {"dot", L".\\x", ERROR_INVALID_NAME, nullptr},
      {"dot-dot", L"..\\work\\x", ERROR_INVALID_NAME, nullptr},
      {"empty name", L"\\x", ERROR_INVALID_NAME, nullptr},
      {"forbidden character", L"a|b", ERROR_INVALID_NAME, nullptr},
      {"control character", L"a\tb", ERROR_INVALID_NAME, nullptr},
      {"name of 256 characters", std::wstring(256, L'n'), ERROR_INVALID_NAME, nullptr},
      {"name of 255 characters", std::wstring(255, L'n'), kOk, ""},
      {"below a missing folder", L"missing\\a|b", ERROR_PATH_NOT_FOUND, nullptr},
      {"a file as a folder", L"a.txt\\x", ERROR_PATH_NOT_FOUND, nullptr},
  };
  for (const auto& c : cases) {
    const std::wstring path = kPrefix + L"C:\\work\\" + c.path;
    Handle h{CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr)};
    EXPECT_EQ(h.h == INVALID_HANDLE_VALUE ? GetLastError() : kOk, c.create) << c.what;
    if (c.host && *c.host) {
      EXPECT_TRUE(Exists(Host(c.host))) << c.what;
    }
  }
  EXPECT_EQ(Listing(Host("")), (std::set<std::string>{"CON", "a.txt", "name ", "name.", std::string(255, 'n')}));
  // The names the prefix kept are found as they are, and an ordinary path
  // trims its way to another name.
  std::vector<std::wstring> names = Find(kPrefix + L"C:\\work");
  EXPECT_EQ(names.size(), 7u);
  EXPECT_EQ(GetFileAttributesW(L"C:\\work\\name."), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(L"\\\\?\\C:\\work\\name."), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(DeleteFileW(L"\\\\?\\C:\\work\\name."));
  EXPECT_TRUE(DeleteFileW(L"\\\\?\\C:\\work\\name "));
  EXPECT_TRUE(DeleteFileW(L"\\\\?\\C:\\work\\CON"));
  // Wildcards stay legal in a search's last name.
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(L"\\\\?\\C:\\work\\a.*", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, L"a.txt");
  FindClose(search);
}

// Forms the machine does not map are refused with ERROR_BAD_PATHNAME and a
// debug line naming them; past 32,767 characters is too long.
TEST_F(LongPathsTest, UnmappedFormsAndTheBound) {
  const std::wstring forms[] = {
      L"\\\\?\\UNC\\server\\share\\x.txt",
      L"\\\\?\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\x.txt",
      L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\x.txt",
      L"\\\\?\\work\\x.txt",
  };
  for (const auto& form : forms) {
    Handle h{CreateFileW(form.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr)};
    EXPECT_EQ(h.h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME)) << win32::HostUtf8(form);
    EXPECT_NE(ReadHostFile(Root() + "/debug.log").find(win32::HostUtf8(form)), std::string::npos);
  }
  // 32,766 characters and the NUL are the most; the folders are missing.
  std::wstring longest = L"\\\\?\\C:\\work";
  while (longest.size() < 32766) {
    longest += L"\\" + std::wstring(std::min<size_t>(200, 32766 - longest.size() - 1), L'p');
  }
  longest.resize(32766);
  if (longest.back() == L'\\') longest.back() = L'p';
  EXPECT_EQ(GetFileAttributesW(longest.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW((longest + L"p").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

// A file at the longest path Windows allows is made, found and removed with
// the folders above it.
TEST_F(LongPathsTest, FileAtTheLongestPath) {
  const std::wstring path = MakeFolderChain(32766 - kPrefix.size());
  const std::wstring file = kPrefix + path;
  ASSERT_EQ(file.size(), 32766u);
  {
    Handle h{CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr)};
    ASSERT_NE(h.h, INVALID_HANDLE_VALUE) << GetLastError();
  }
  EXPECT_EQ(Find(kPrefix + FolderOf(path)), (std::vector<std::wstring>{L".", L"..", NameOf(path)}));
  EXPECT_EQ(Answer(CreateDirectoryW((file + L"x").c_str(), nullptr)), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(Answer(DeleteFileW(file.c_str())), kOk);
  for (std::wstring folder = FolderOf(path); folder != L"C:\\work"; folder = FolderOf(folder)) {
    ASSERT_EQ(Answer(RemoveDirectoryW((kPrefix + folder).c_str())), kOk) << folder.size();
  }
  EXPECT_EQ(Listing(Host("")), std::set<std::string>{});
}

// The functions Windows keeps to MAX_PATH keep it; the ones that open files
// through CreateFileW take the prefix.
TEST_F(LongPathsTest, ShellAndRuntimeAtTheirOwnLimits) {
  const std::wstring path = MakeFolderChain(400);
  const std::wstring file = kPrefix + path;
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, (kPrefix + L"C:\\work\\shell").c_str(), nullptr), ERROR_BAD_PATHNAME);
  EXPECT_FALSE(Exists(Host("shell")));
  EXPECT_EQ(Answer(SetCurrentDirectoryW((kPrefix + FolderOf(path)).c_str())),
            static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));

  IStream* stream = nullptr;
  ASSERT_EQ(SHCreateStreamOnFileEx(file.c_str(), STGM_CREATE | STGM_WRITE, FILE_ATTRIBUTE_NORMAL, TRUE, nullptr,
                                   &stream),
            S_OK);
  ULONG written = 0;
  EXPECT_EQ(stream->Write("stream", 6, &written), S_OK);
  stream->Release();
  FILE* in = _wfopen(file.c_str(), L"rb");
  ASSERT_NE(in, nullptr);
  char buffer[8] = {};
  EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, in), 6u);
  std::fclose(in);
  EXPECT_EQ(std::string(buffer, 6), "stream");
  EXPECT_TRUE(PathFileExistsW((kPrefix + L"C:\\work").c_str()));
  EXPECT_TRUE(PathFileExistsW(file.c_str()));
}

}  // namespace
