// Directory searches: FindFirstFileW, FindNextFileW, FindClose.
#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <cwctype>
#include <mutex>
#include <vector>

#include "host_text.h"
#include "path_map.h"
#include "win32_error.h"
#include "win32_files.h"
#include "win32_files_internal.h"
#include "reachable_path.h"

namespace {

// The entries of one search, taken when it starts.
class FindObject : public win32::KernelObject {
 public:
  explicit FindObject(std::vector<WIN32_FIND_DATAW> entries) : entries_(std::move(entries)) {}
  bool Next(WIN32_FIND_DATAW* data) {
    std::lock_guard<std::mutex> guard(lock_);
    if (next_ >= entries_.size()) return false;
    *data = entries_[next_++];
    return true;
  }

 private:
  std::mutex lock_;
  std::vector<WIN32_FIND_DATAW> entries_;
  size_t next_ = 0;
};

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

wchar_t Fold(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : static_cast<wchar_t>(std::towlower(c)); }

// "*" any run of characters, "?" one character; case ignored.
bool Glob(const wchar_t* name, const wchar_t* pattern) {
  const wchar_t* star = nullptr;
  const wchar_t* resume = nullptr;
  while (*name) {
    if (*pattern == L'?' || (*pattern && *pattern != L'*' && Fold(*pattern) == Fold(*name))) {
      ++pattern;
      ++name;
    } else if (*pattern == L'*') {
      star = pattern++;
      resume = name;
    } else if (star) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == L'*') ++pattern;
  return *pattern == 0;
}

// Windows' reading of a pattern: a trailing ".*" also matches names without
// an extension ("*.*" matches everything), a trailing "." matches only names
// without a dot.
bool MatchesPattern(const std::wstring& name, const std::wstring& pattern) {
  if (Glob(name.c_str(), pattern.c_str())) return true;
  const size_t n = pattern.size();
  if (n >= 2 && pattern.compare(n - 2, 2, L".*") == 0) {
    return Glob(name.c_str(), pattern.substr(0, n - 2).c_str());
  }
  if (n >= 1 && pattern[n - 1] == L'.' && name.find(L'.') == std::wstring::npos) {
    return Glob(name.c_str(), pattern.substr(0, n - 1).c_str());
  }
  return false;
}

bool Fill(const std::string& hostPath, const std::wstring& name, WIN32_FIND_DATAW* data) {
  if (name.size() >= MAX_PATH) return false;
  struct stat st;
  const win32::ReachablePath at(hostPath);
  if (::stat(at.c_str(), &st) != 0 && ::lstat(at.c_str(), &st) != 0) return false;
  *data = WIN32_FIND_DATAW{};
  data->dwFileAttributes = win32::AttributesOfStat(st) | win32::LinkAttributeOf(hostPath);
  const struct timespec& created =
      (st.st_ctim.tv_sec < st.st_mtim.tv_sec ||
       (st.st_ctim.tv_sec == st.st_mtim.tv_sec && st.st_ctim.tv_nsec < st.st_mtim.tv_nsec))
          ? st.st_ctim
          : st.st_mtim;
  data->ftCreationTime = win32::FileTimeFromUnix(created.tv_sec, created.tv_nsec);
  data->ftLastAccessTime = win32::FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  data->ftLastWriteTime = win32::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  if (!S_ISDIR(st.st_mode)) {
    const auto size = static_cast<uint64_t>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  }
  std::copy(name.begin(), name.end(), data->cFileName);
  data->cFileName[name.size()] = 0;
  return true;
}

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
  if (!fileName || !findData) return Fail(ERROR_INVALID_PARAMETER);
  const std::wstring path = fileName;
  // Through the \\?\ prefix only a backslash separates.
  const bool verbatim = win32::IsVerbatimPath(path);
  size_t cut = path.size();
  while (cut > 0 && !(verbatim ? path[cut - 1] == L'\\' : IsSeparator(path[cut - 1]))) --cut;
  std::wstring directory = path.substr(0, cut);
  std::wstring pattern = path.substr(cut);
  if (directory.empty() && pattern.size() >= 2 && pattern[1] == L':') {  // "C:name"
    directory = pattern.substr(0, 2);
    pattern = pattern.substr(2);
  }
  if (pattern.empty()) return Fail(ERROR_FILE_NOT_FOUND);  // a root, or a path ending in a backslash

  std::vector<WIN32_FIND_DATAW> entries;
  if (pattern.find_first_of(L"*?") == std::wstring::npos) {
    // One name: that entry, if it exists.
    std::string host;
    if (!win32::MapFilePath(path.c_str(), &host)) return INVALID_HANDLE_VALUE;
    // The name as the folder holds it: without the trailing dots and blanks
    // the path map took off.
    std::wstring name = pattern;
    const size_t keep = name.find_last_not_of(L". ");
    if (!verbatim && name != L"." && name != L".." && keep != std::wstring::npos) name.erase(keep + 1);
    WIN32_FIND_DATAW data;
    if (!Fill(host, name, &data)) {
      struct stat st;
      const int error = ::stat(win32::ReachablePath(host).c_str(), &st) == 0 ? ENOENT : errno;
      return Fail(win32::FileErrorFromErrno(error, host));
    }
    entries.push_back(data);
  } else {
    std::string hostDirectory;
    if (!win32::MapFilePath(directory.empty() ? L"." : directory.c_str(), &hostDirectory)) return INVALID_HANDLE_VALUE;
    DIR* dir = ::opendir(win32::ReachablePath(hostDirectory).c_str());
    if (!dir) return Fail(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
    std::vector<std::pair<std::wstring, std::string>> names;
    while (const struct dirent* entry = ::readdir(dir)) {
      names.emplace_back(win32::WideFromHostUtf8(entry->d_name), entry->d_name);
    }
    ::closedir(dir);
    const bool root = win32::IsDriveRoot(hostDirectory);
    // "." and ".." first, then the rest by name.
    auto rank = [](const std::wstring& n) { return n == L"." ? 0 : (n == L".." ? 1 : 2); };
    std::sort(names.begin(), names.end(), [&](const auto& a, const auto& b) {
      const int ra = rank(a.first), rb = rank(b.first);
      return ra != rb ? ra < rb : a.first < b.first;
    });
    for (const auto& name : names) {
      if (root && rank(name.first) < 2) continue;  // a drive root has no "." and ".."
      if (!MatchesPattern(name.first, pattern)) continue;
      WIN32_FIND_DATAW data;
      const std::string entryHost = hostDirectory == "/" ? "/" + name.second : hostDirectory + "/" + name.second;
      if (Fill(entryHost, name.first, &data)) entries.push_back(data);
    }
    if (entries.empty()) return Fail(ERROR_FILE_NOT_FOUND);
  }

  auto search = std::make_shared<FindObject>(std::move(entries));
  search->Next(findData);
  SetLastError(ERROR_SUCCESS);
  return win32::RegisterHandle(std::move(search));
}

BOOL FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findData) {
  auto search = win32::LookupHandleAs<FindObject>(findFile);
  if (!search || !findData) {
    SetLastError(search ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!search->Next(findData)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE findFile) {
  if (!win32::LookupHandleAs<FindObject>(findFile) || !win32::ReleaseHandle(findFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
