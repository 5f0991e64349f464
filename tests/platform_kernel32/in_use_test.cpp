// Files in use: the image of a running program and a loaded library are not
// deleted, replaced or written, and a process's current directory is not
// removed, by any process of the machine; renaming such a file away is
// allowed, and once the process has ended (or the library is freed) every
// operation works again. Processes of another machine do not count.
// Read-only files the same way: refused by every writer, root included,
// until the attribute is cleared.
#include <windows.h>

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "path_map.h"
#include "standin_process.h"

namespace {

using testsupport::ReadHostFile;
using testsupport::StandinProcess;

const std::string kHoldLibrary = std::string(RAVLO_BUILD_DIR) + "/tests/hold_library";
const std::string kSevenZip = std::string(RAVLO_DIST_DIR) + "/7z.dll";

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

void CopyHostFile(const std::string& from, const std::string& to) {
  std::filesystem::create_directories(std::filesystem::path(to).parent_path());
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
}

ino_t InodeOf(const std::string& host) {
  struct stat st;
  return ::stat(host.c_str(), &st) == 0 ? st.st_ino : 0;
}

// One operation on a file, with what Windows answers while the file is a
// running program's image or a loaded library, and while it is read-only
// (0: allowed).
struct Operation {
  const char* name;
  DWORD errorInUse;     // GetLastError (_wfopen: errno; the stream: the Win32 code of its HRESULT)
  DWORD errorReadOnly;  // the same for a read-only file
};

const Operation kOperations[] = {
    {"open for reading", 0, 0},
    {"rename away and back", 0, 0},
    {"_wfopen rb", 0, 0},
    {"SHCreateStreamOnFileEx STGM_READ", 0, 0},
    {"CopyFileW onto", ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED},
    {"CreateFileW GENERIC_WRITE", ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED},
    {"CreateFileW CREATE_ALWAYS", ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED},
    {"CreateFileW delete on close", ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    {"_wfopen wb", EACCES, EACCES},
    {"_wfopen ab", EACCES, EACCES},
    {"_wfopen r+b", EACCES, EACCES},
    {"SHCreateStreamOnFileEx STGM_WRITE", ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED},
    {"SHCreateStreamOnFileEx STGM_READWRITE", ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED},
    {"SHCreateStreamOnFileEx STGM_CREATE", ERROR_SHARING_VIOLATION, ERROR_ACCESS_DENIED},
    {"MoveFileExW onto", ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    {"DeleteFileW", ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},  // last: it removes the file when allowed
};

// Why a file is held.
enum class Hold { InUse, ReadOnly };

// Runs one operation on `path` (C:\work\...); `other` is a plain file beside
// it that the copy and the move bring over it. Gives success and the error.
bool RunOperation(const Operation& op, const std::wstring& path, const std::wstring& other, DWORD* error) {
  const std::string name = op.name;
  *error = 0;
  SetLastError(0);
  bool ok = false;
  if (name == "open for reading") {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ok = h != INVALID_HANDLE_VALUE;
    if (ok) CloseHandle(h);
  } else if (name == "rename away and back") {
    const std::wstring away = path + L".old";
    ok = MoveFileExW(path.c_str(), away.c_str(), 0) && MoveFileExW(away.c_str(), path.c_str(), 0);
  } else if (name == "CopyFileW onto") {
    ok = CopyFileW(other.c_str(), path.c_str(), FALSE);
  } else if (name == "CreateFileW GENERIC_WRITE") {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    ok = h != INVALID_HANDLE_VALUE;
    if (ok) CloseHandle(h);
  } else if (name == "CreateFileW CREATE_ALWAYS") {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    ok = h != INVALID_HANDLE_VALUE;
    if (ok) CloseHandle(h);
  } else if (name == "CreateFileW delete on close") {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ok = h != INVALID_HANDLE_VALUE;
    if (ok) {
      CloseHandle(h);
      CopyFileW(other.c_str(), path.c_str(), FALSE);  // put a file back for the next operation
    }
  } else if (name.compare(0, 8, "_wfopen ") == 0) {
    errno = 0;
    const std::wstring mode(name.begin() + 8, name.end());
    FILE* f = _wfopen(path.c_str(), mode.c_str());
    ok = f != nullptr;
    if (ok) {
      std::fclose(f);
    } else {
      *error = static_cast<DWORD>(errno);
      return false;
    }
  } else if (name.compare(0, 23, "SHCreateStreamOnFileEx ") == 0) {
    const std::string how = name.substr(23);
    const DWORD mode = how == "STGM_READ"        ? STGM_READ
                       : how == "STGM_WRITE"     ? STGM_WRITE
                       : how == "STGM_READWRITE" ? STGM_READWRITE
                                                 : STGM_CREATE | STGM_READWRITE;
    IStream* stream = nullptr;
    const HRESULT hr = SHCreateStreamOnFileEx(path.c_str(), mode, FILE_ATTRIBUTE_NORMAL, FALSE, nullptr, &stream);
    ok = SUCCEEDED(hr);
    if (ok) {
      stream->Release();
    } else {
      *error = (static_cast<DWORD>(hr) & 0xFFFF0000u) == 0x80070000u ? static_cast<DWORD>(hr) & 0xFFFFu : 0xFFFFFFFFu;
      return false;
    }
  } else if (name == "MoveFileExW onto") {
    const std::wstring spare = other + L".spare";
    CopyFileW(other.c_str(), spare.c_str(), FALSE);
    ok = MoveFileExW(spare.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!ok) {
      *error = GetLastError();
      DeleteFileW(spare.c_str());
      return false;
    }
  } else if (name == "DeleteFileW") {
    ok = DeleteFileW(path.c_str());
  }
  if (!ok) *error = GetLastError();
  return ok;
}

class InUseTest : public FilesTest {
 protected:
  void SetUp() override {
    FilesTest::SetUp();
    ASSERT_EQ(::access(kHoldLibrary.c_str(), X_OK), 0) << kHoldLibrary;
    Put("other.txt", "plain text");
  }
  void TearDown() override {
    if (!savedDir_.empty() && ::chdir(savedDir_.c_str()) != 0) ADD_FAILURE() << "chdir back";
    FilesTest::TearDown();
  }

  // Every operation is refused with Windows' error, and the file is left as
  // it was (same file, same bytes).
  void ExpectAllRefused(const std::string& relative, Hold hold = Hold::InUse) {
    const std::wstring path = prefix_ + L"C:\\work\\" + WindowsName(relative);
    const std::string host = Host(relative);
    const std::string bytes = ReadHostFile(host);
    const ino_t inode = InodeOf(host);
    for (const Operation& op : kOperations) {
      SCOPED_TRACE(std::string(op.name) + " on " + relative);
      DWORD error = 0;
      const bool ok = RunOperation(op, path, L"C:\\work\\other.txt", &error);
      const DWORD expected = hold == Hold::InUse ? op.errorInUse : op.errorReadOnly;
      EXPECT_EQ(ok, expected == 0);
      EXPECT_EQ(error, expected);
      EXPECT_EQ(InodeOf(host), inode);
      EXPECT_TRUE(ReadHostFile(host) == bytes);
    }
    EXPECT_TRUE(Exists(Host("other.txt")));
  }

  // Every operation succeeds, in turn, on the file.
  void ExpectAllAllowed(const std::string& relative) {
    const std::wstring path = prefix_ + L"C:\\work\\" + WindowsName(relative);
    for (const Operation& op : kOperations) {
      SCOPED_TRACE(std::string(op.name) + " on " + relative);
      DWORD error = 0;
      EXPECT_TRUE(RunOperation(op, path, L"C:\\work\\other.txt", &error));
      EXPECT_EQ(error, 0u);
    }
    EXPECT_FALSE(Exists(Host(relative)));  // the last operation deleted it
  }

  static std::wstring WindowsName(const std::string& relative) {
    std::wstring name = Wide(relative);
    for (wchar_t& c : name) {
      if (c == L'/') c = L'\\';
    }
    return name;
  }

  // A folder made current directory of this process for the test.
  void EnterFolder(const std::string& host) {
    char buffer[4096];
    if (savedDir_.empty() && ::getcwd(buffer, sizeof buffer)) savedDir_ = buffer;
    ASSERT_EQ(::chdir(host.c_str()), 0);
  }
  void LeaveFolder() { ASSERT_EQ(::chdir(savedDir_.c_str()), 0); }

  // Put before the paths of the operations (\\?\ for a path past MAX_PATH).
  std::wstring prefix_;

 private:
  std::string savedDir_;
};

TEST_F(InUseTest, RunningProgramOfTheMachine) {
  const std::string exe = testsupport::CopyStandin("ravlo.exe", Host("app"));
  ::mkdir(Host("cwd").c_str(), 0755);
  auto program = std::make_unique<StandinProcess>();
  ASSERT_TRUE(program->Start(exe, {"--stay"}, Host("cwd"), true));

  ExpectAllRefused("app/ravlo.exe");
  // The same file by another name is the same file.
  ASSERT_EQ(::link(exe.c_str(), Host("app/alias.exe").c_str()), 0);
  EXPECT_FALSE(DeleteFileW(L"C:\\work\\app\\alias.exe"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Renamed away it is still the running program's image.
  ASSERT_TRUE(MoveFileExW(L"C:\\work\\app\\ravlo.exe", L"C:\\work\\app\\ravlo.old", 0));
  EXPECT_FALSE(DeleteFileW(L"C:\\work\\app\\ravlo.old"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Its current directory is not removed.
  EXPECT_FALSE(RemoveDirectoryW(L"C:\\work\\cwd"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(Exists(Host("cwd")));

  program.reset();  // killed and reaped
  EXPECT_TRUE(DeleteFileW(L"C:\\work\\app\\alias.exe"));
  EXPECT_TRUE(MoveFileExW(L"C:\\work\\app\\ravlo.old", L"C:\\work\\app\\ravlo.exe", 0));
  ExpectAllAllowed("app/ravlo.exe");
  EXPECT_TRUE(RemoveDirectoryW(L"C:\\work\\cwd"));
}

TEST_F(InUseTest, LibraryLoadedByAnotherProcessOfTheMachine) {
  CopyHostFile(kSevenZip, Host("lib/7z.dll"));
  ::mkdir(Host("cwd").c_str(), 0755);
  auto holder = std::make_unique<StandinProcess>();
  ASSERT_TRUE(holder->Start(kHoldLibrary, {Host("lib/7z.dll")}, Host("cwd"), true));

  ExpectAllRefused("lib/7z.dll");
  EXPECT_FALSE(RemoveDirectoryW(L"C:\\work\\cwd"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  holder.reset();
  ExpectAllAllowed("lib/7z.dll");
  EXPECT_TRUE(RemoveDirectoryW(L"C:\\work\\cwd"));
}

TEST_F(InUseTest, LibraryAndCurrentDirectoryOfTheCallingProcess) {
  CopyHostFile(kSevenZip, Host("own/7z.dll"));
  HMODULE module = LoadLibraryW(L"C:\\work\\own\\7z.dll");
  ASSERT_NE(module, nullptr) << GetLastError();
  ExpectAllRefused("own/7z.dll");
  // Our own image too.
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  const std::wstring selfPath = win32::WindowsPathOfHost(std::string(self, static_cast<size_t>(n)));
  HANDLE h = CreateFileW(selfPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  ::mkdir(Host("here").c_str(), 0755);
  EnterFolder(Host("here"));
  EXPECT_FALSE(RemoveDirectoryW(L"C:\\work\\here"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  LeaveFolder();
  EXPECT_TRUE(RemoveDirectoryW(L"C:\\work\\here"));

  ASSERT_TRUE(FreeLibrary(module));
  ExpectAllAllowed("own/7z.dll");
}

// A read-only file, also past MAX_PATH through the \\?\ prefix, until the
// attribute is cleared.
TEST_F(InUseTest, ReadOnlyFile) {
  const std::string deep = std::string(200, 'r') + "/" + std::string(120, 's') + ".ini";
  for (const std::string& relative : {std::string("ro/settings.ini"), deep}) {
    SCOPED_TRACE(relative.size());
    Put(relative, "read only");
    prefix_ = relative.size() > 100 ? L"\\\\?\\" : L"";
    const std::wstring verbatim = L"\\\\?\\C:\\work\\" + WindowsName(relative);
    ASSERT_TRUE(SetFileAttributesW(verbatim.c_str(), FILE_ATTRIBUTE_READONLY));
    ExpectAllRefused(relative, Hold::ReadOnly);
    EXPECT_EQ(GetFileAttributesW(verbatim.c_str()),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_TRUE(SetFileAttributesW(verbatim.c_str(), FILE_ATTRIBUTE_NORMAL));
    ExpectAllAllowed(relative);
  }
}

TEST_F(InUseTest, FilesNobodyUsesAndProcessesOfAnotherMachine) {
  // A library nobody loaded, a text file, a program that is not running.
  CopyHostFile(kSevenZip, Host("idle/7z.dll"));
  Put("idle/notes.txt", "notes");
  testsupport::CopyStandin("ravlo.exe", Host("idle"));
  ExpectAllAllowed("idle/7z.dll");
  ExpectAllAllowed("idle/notes.txt");
  ExpectAllAllowed("idle/ravlo.exe");

  // Another machine's processes load our library and sit in our folder.
  CopyHostFile(kSevenZip, Host("lib/7z.dll"));
  const std::string exe = testsupport::CopyStandin("ravlo.exe", Host("app"));
  ASSERT_EQ(::link(exe.c_str(), Host("app/alias.exe").c_str()), 0);
  ::mkdir(Host("cwd").c_str(), 0755);
  const std::string otherRoot = Root() + "/other-machine";
  ::mkdir(otherRoot.c_str(), 0755);
  StandinProcess holder, program;
  ::setenv("WIN32_MACHINE_ROOT", otherRoot.c_str(), 1);
  const bool held = holder.Start(kHoldLibrary, {Host("lib/7z.dll")}, Host("cwd"), true);
  const bool started = program.Start(exe, {"--stay"}, Host("cwd"), true);
  ::setenv("WIN32_MACHINE_ROOT", Root().c_str(), 1);
  ASSERT_TRUE(held);
  ASSERT_TRUE(started);

  ExpectAllAllowed("lib/7z.dll");
  EXPECT_TRUE(RemoveDirectoryW(L"C:\\work\\cwd"));
  // The host still refuses to write a running program's file, whoever runs it;
  // deleting and replacing it is left to the machine that runs it.
  EXPECT_TRUE(DeleteFileW(L"C:\\work\\app\\alias.exe"));
  EXPECT_TRUE(MoveFileExW(L"C:\\work\\other.txt", L"C:\\work\\app\\ravlo.exe", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(ReadHostFile(exe), "plain text");
}

}  // namespace
