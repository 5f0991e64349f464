// The file functions over any path: the input is a small script, one
// operation a line,
//   mkdir P | mkdirs P | rmdir P | write P | open P | append P | read P |
//   stream P | attr P | ro P | rw P | find P | del P | cd P | full P |
//   copy A<TAB>B | move A<TAB>B
// (UTF-8; any other line is skipped), run on drives C: and D: of this
// target's own machine, with or without the \\?\ prefix. Paths on other
// drives are not run: Z: is the host. Whatever the script, nothing is made
// or removed outside the drives' folders, no mapped path leads out of them,
// both drives' roots stay, a read-only file is never written, replaced or
// deleted, and nothing crashes. GetFullPathNameW ("full") names what the
// path names: its answer, taken as written, maps where the path maps.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz_support.h"
#include "host_text.h"
#include "path_map.h"
#include <shlobj.h>
#include <shlwapi.h>
#include <windows.h>

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxOperations = 200;

std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A fresh pair of drives with a little in them, and a folder beside them
// that no path may reach.
void MakeMachine(const std::string& root) {
  std::error_code ignored;
  for (const char* dir : {"drive_c", "drive_d", "outside"}) fs::remove_all(root + "/" + dir, ignored);
  const uint8_t text[] = {'x'};
  fuzzsupport::WriteHostFile(root + "/drive_c/fuzz/tree/sub/file.txt", text, sizeof text);
  fuzzsupport::WriteHostFile(root + "/drive_c/fuzz/a.txt", text, sizeof text);
  fuzzsupport::WriteHostFile(root + "/drive_d/data/b.txt", text, sizeof text);
  fuzzsupport::WriteHostFile(root + "/outside/keep/keep.txt", text, sizeof text);
}

// Only drives C: and D: (and a missing E:) are run; the rest is the host.
// After the \\?\ prefix the drive is what follows it.
bool OnOurDrives(const std::wstring& path) {
  const std::wstring drive = win32::IsVerbatimPath(path) ? path.substr(4) : path;
  if (drive.size() < 2 || drive[1] != L':') return true;
  const wchar_t d = drive[0];
  return d == L'C' || d == L'c' || d == L'D' || d == L'd' || d == L'E' || d == L'e';
}

// A read-only file at a path before an operation that might write, replace
// or delete it: the operation must leave it as it was.
class ReadOnlyGuard {
 public:
  explicit ReadOnlyGuard(const std::wstring& path) {
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !(attributes & FILE_ATTRIBUTE_READONLY) || !win32::MapToHostPath(path, &host_)) {
      return;
    }
    struct stat st;
    if (::lstat(host_.c_str(), &st) != 0) return;
    inode_ = st.st_ino;
    bytes_ = fuzzsupport::ReadHostFile(host_);
    guarded_ = true;
  }
  void Check() const {
    if (!guarded_) return;
    struct stat st;
    if (::lstat(host_.c_str(), &st) != 0 || st.st_ino != inode_ || fuzzsupport::ReadHostFile(host_) != bytes_) {
      fuzzsupport::Fail("a read-only file was written, replaced or deleted");
    }
  }

 private:
  bool guarded_ = false;
  std::string host_;
  ino_t inode_ = 0;
  std::string bytes_;
};

class Checker {
 public:
  explicit Checker(const std::string& root) : root_(root) {}

  void Snapshot() { listing_ = MachineListing(); }

  // A path that maps must map inside a drive's folder; one rooted without
  // a drive on the current directory's drive.
  void CheckMapsInside(const std::wstring& path) const {
    std::string host;
    if (!win32::MapToHostPath(path, &host)) return;
    if (!path.empty() && (path[0] == L'\\' || path[0] == L'/') && !win32::IsVerbatimPath(path)) {
      wchar_t current[4096];
      if (GetCurrentDirectoryW(4096, current) > 0 && win32::WindowsPathOfHost(host)[0] != current[0]) {
        fuzzsupport::Fail("a driveless path left the current drive");
      }
    }
    for (const char* drive : {"/drive_c", "/drive_d"}) {
      const std::string base = root_ + drive;
      if (host == base || host.compare(0, base.size() + 1, base + "/") == 0) {
        if (host.find("/../") != std::string::npos || (host.size() >= 3 && host.compare(host.size() - 3, 3, "/..") == 0)) {
          fuzzsupport::Fail("a mapped path climbs with ..");
        }
        return;
      }
    }
    fuzzsupport::Fail(("a path maps outside the drives: " + host).c_str());
  }

  void CheckMachine() const {
    if (!IsDirectory(root_ + "/drive_c") || !IsDirectory(root_ + "/drive_d")) fuzzsupport::Fail("a drive's root went");
    if (MachineListing() != listing_) fuzzsupport::Fail("something changed beside the drives");
    if (fuzzsupport::ReadHostFile(root_ + "/outside/keep/keep.txt") != "x") fuzzsupport::Fail("the outside tree changed");
  }

 private:
  // The root's names but the layer's debug log, which names refused paths.
  std::set<std::string> MachineListing() const {
    std::set<std::string> names = Listing(root_);
    names.erase("debug.log");
    return names;
  }

  const std::string root_;
  std::set<std::string> listing_;
};

bool Write(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  WriteFile(h, "data", 4, &written, nullptr);
  CloseHandle(h);
  return true;
}

void Open(const std::wstring& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  char buffer[16];
  DWORD read = 0;
  ReadFile(h, buffer, sizeof buffer, &read, nullptr);
  CloseHandle(h);
}

bool RunTimeFile(const std::wstring& path, const wchar_t* mode) {
  FILE* file = _wfopen(path.c_str(), mode);
  if (!file) return false;
  if (mode[0] == L'a') std::fputs("more", file);
  std::fclose(file);
  return true;
}

bool Stream(const std::wstring& path) {
  IStream* stream = nullptr;
  if (SHCreateStreamOnFileEx(path.c_str(), STGM_CREATE | STGM_WRITE, FILE_ATTRIBUTE_NORMAL, TRUE, nullptr, &stream) !=
      S_OK) {
    return false;
  }
  ULONG written = 0;
  stream->Write("s", 1, &written);
  stream->Release();
  return true;
}

void Find(const std::wstring& path) {
  WIN32_FIND_DATAW data;
  HANDLE search = FindFirstFileW(path.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  for (int i = 0; i < 64 && FindNextFileW(search, &data); ++i) {
  }
  FindClose(search);
}

bool EndsWithSeparator(const std::wstring& path) {
  return !path.empty() && (path.back() == L'\\' || path.back() == L'/');
}

// GetFullPathNameW of a path: a full path that is its own full path and
// names what the path names (a device path for a device name).
void CheckFullPath(const std::wstring& path) {
  auto full = [](const std::wstring& p) {
    std::vector<wchar_t> buffer(GetFullPathNameW(p.c_str(), 0, nullptr, nullptr) + 1, L'\0');
    const DWORD length = GetFullPathNameW(p.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length >= buffer.size()) fuzzsupport::Fail("GetFullPathNameW wrote past the size it asked for");
    return std::wstring(buffer.data(), length);
  };
  const std::wstring once = full(path);
  if (path.empty() != once.empty()) fuzzsupport::Fail("GetFullPathNameW gave nothing for a path");
  if (once.empty() || once.compare(0, 4, L"\\\\.\\") == 0 || win32::IsVerbatimPath(once)) return;
  // Taken as written (the \\?\ form), the full path is the item the path
  // names: what a caller that moves a file past MAX_PATH relies on.
  std::string fromPath, fromFull;
  if (once.size() >= 3 && once[1] == L':' && win32::MapToHostPath(path, &fromPath) &&
      win32::MapToHostPath(L"\\\\?\\" + once, &fromFull) && fromPath != fromFull) {
    fuzzsupport::Fail("the full path names another item than the path");
  }
}

// What an operation made: nothing, a folder or a file, at its last path.
enum class Made { Nothing, Folder, File };

Made Run(const std::wstring& op, const std::wstring& a, const std::wstring& b) {
  if (op == L"mkdir") return CreateDirectoryW(a.c_str(), nullptr) ? Made::Folder : Made::Nothing;
  if (op == L"mkdirs") return SHCreateDirectoryExW(nullptr, a.c_str(), nullptr) == ERROR_SUCCESS ? Made::Folder : Made::Nothing;
  if (op == L"write") return Write(a) ? Made::File : Made::Nothing;
  if (op == L"append") return RunTimeFile(a, L"a") ? Made::File : Made::Nothing;
  if (op == L"stream") return Stream(a) ? Made::File : Made::Nothing;
  if (op == L"copy") return CopyFileW(a.c_str(), b.c_str(), FALSE) ? Made::File : Made::Nothing;
  if (op == L"move") {
    const DWORD attributes = GetFileAttributesW(a.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) return Made::Nothing;
    // A folder moved is held to MAX_PATH as a file is; moved onto itself
    // by its own path and a separator it is nothing new.
    return folder && EndsWithSeparator(b) ? Made::Nothing : Made::File;
  }
  if (op == L"rmdir") {
    RemoveDirectoryW(a.c_str());
  } else if (op == L"open") {
    Open(a);
  } else if (op == L"read") {
    RunTimeFile(a, L"r");
  } else if (op == L"attr") {
    const DWORD attributes = GetFileAttributesW(a.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(a.c_str(), attributes);
  } else if (op == L"ro") {
    SetFileAttributesW(a.c_str(), FILE_ATTRIBUTE_READONLY);
  } else if (op == L"rw") {
    SetFileAttributesW(a.c_str(), FILE_ATTRIBUTE_NORMAL);
  } else if (op == L"find") {
    Find(a);
  } else if (op == L"del") {
    DeleteFileW(a.c_str());
  } else if (op == L"cd") {
    SetCurrentDirectoryW(a.c_str());
  } else if (op == L"full") {
    CheckFullPath(a);
  }
  return Made::Nothing;
}

// What Windows would not have made: a file under a path that ends in a
// separator, a file whose full path is past MAX_PATH, a folder past 247;
// through the \\?\ prefix, past 32,767 characters.
void CheckMade(Made made, const std::wstring& path) {
  if (made == Made::Nothing) return;
  if (made == Made::File && EndsWithSeparator(path)) fuzzsupport::Fail("a file was made under a folder's path");
  std::string host;
  if (!win32::MapToHostPath(path, &host)) fuzzsupport::Fail("what was made cannot be named again");
  const size_t length = win32::WindowsPathOfHost(host).size();
  const bool verbatim = win32::IsVerbatimPath(path);
  const size_t limit = verbatim ? 32767 - 4 : made == Made::Folder ? win32::kMaxFolderPath : win32::kMaxPath;
  if (length >= limit) fuzzsupport::Fail("a file or folder was made past the length Windows allows");
  if (verbatim && made == Made::Folder && path.find(L'/') != std::wstring::npos) {
    fuzzsupport::Fail("a slash separated a \\\\?\\ path");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzzsupport::RealMachineRoot();
  // libFuzzer reads and writes its corpus by relative paths: the script's
  // current directory is ours only while it runs.
  static const std::string ownDirectory = [] {
    char current[4096];
    return std::string(::getcwd(current, sizeof current) != nullptr ? current : "/");
  }();

  MakeMachine(root);
  Checker checker(root);
  checker.Snapshot();
  if (!SetCurrentDirectoryW(L"C:\\fuzz")) fuzzsupport::Fail("cannot enter C:\\fuzz");

  const std::wstring script = win32::WideFromHostUtf8(std::string(reinterpret_cast<const char*>(data), size));
  size_t operations = 0;
  for (size_t start = 0; start < script.size() && operations < kMaxOperations;) {
    size_t end = script.find(L'\n', start);
    if (end == std::wstring::npos) end = script.size();
    std::wstring line = script.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    const size_t blank = line.find(L' ');
    if (blank == std::wstring::npos) continue;
    const std::wstring op = line.substr(0, blank);
    std::wstring a = line.substr(blank + 1), b;
    const size_t tab = a.find(L'\t');
    if (op == L"copy" || op == L"move") {
      if (tab == std::wstring::npos) continue;
      b = a.substr(tab + 1);
      a.erase(tab);
    }
    // The functions see a path up to its first NUL.
    a.erase(std::min(a.find(L'\0'), a.size()));
    b.erase(std::min(b.find(L'\0'), b.size()));
    if (!OnOurDrives(a) || !OnOurDrives(b)) continue;
    checker.CheckMapsInside(a);
    if (!b.empty()) checker.CheckMapsInside(b);
    ++operations;
    // The file an operation writes, replaces or deletes; moving a read-only
    // file itself away is allowed.
    const bool writes = op == L"write" || op == L"append" || op == L"stream" || op == L"del" || op == L"copy" ||
                        op == L"move";
    const std::wstring& written = op == L"copy" || op == L"move" ? b : a;
    const bool samePath = op == L"move" && win32::HostPath(a) == win32::HostPath(b);
    const ReadOnlyGuard guard(writes && !samePath ? written : std::wstring());
    const Made made = Run(op, a, b);
    guard.Check();
    CheckMade(made, b.empty() ? a : b);
    checker.CheckMachine();
  }
  if (::chdir(ownDirectory.c_str()) != 0) fuzzsupport::Fail("cannot go back to the fuzzer's directory");
  return 0;
}
