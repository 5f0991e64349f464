#include "win32_path.h"

#include <cwchar>

#include "win32_files.h"

namespace {

bool HasDrive(LPCWSTR p) { return p[0] != 0 && p[1] == L':'; }

}  // namespace

LPWSTR PathAddBackslashW(LPWSTR path) {
  if (!path) return nullptr;
  const size_t length = std::wcslen(path);
  if (length + 2 > MAX_PATH) return nullptr;
  if (length > 0 && path[length - 1] != L'\\') {
    path[length] = L'\\';
    path[length + 1] = 0;
    return path + length + 1;
  }
  return path + length;
}

LPWSTR PathRemoveBackslashW(LPWSTR path) {
  if (!path) return nullptr;
  const size_t length = std::wcslen(path);
  if (length == 0) return path;
  LPWSTR last = path + length - 1;
  if (*last == L'\\' && !PathIsRootW(path)) *last = 0;
  return last;
}

BOOL PathRemoveFileSpecW(LPWSTR path) {
  if (!path) return FALSE;
  const size_t length = std::wcslen(path);
  const size_t start = HasDrive(path) ? 2 : 0;
  size_t lastSlash = static_cast<size_t>(-1);
  for (size_t i = start; i < length; ++i) {
    if (path[i] == L'\\') lastSlash = i;
  }
  size_t cut;
  if (lastSlash == static_cast<size_t>(-1)) {
    cut = start;  // "name" -> "", "C:name" -> "C:"
  } else if (lastSlash == start) {
    cut = start + 1;  // "\name" -> "\", "C:\name" -> "C:\"
  } else if (start == 0 && lastSlash == 1 && path[0] == L'\\') {
    cut = 2;  // "\\server" -> "\\"
  } else {
    cut = lastSlash;
  }
  if (cut >= length) return FALSE;
  path[cut] = 0;
  return TRUE;
}

BOOL PathFileExistsW(LPCWSTR path) {
  if (!path) return FALSE;
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

BOOL PathIsRootW(LPCWSTR path) {
  if (!path || !*path) return FALSE;
  if (path[0] == L'\\' && path[1] == 0) return TRUE;
  if (HasDrive(path)) return path[2] == L'\\' && path[3] == 0;
  if (path[0] == L'\\' && path[1] == L'\\') {
    // \\server, \\server\share, \\server\share\ : at most one more "\" after
    // the share's name, and nothing after that.
    int separators = 0;
    for (LPCWSTR p = path + 2; *p; ++p) {
      if (*p != L'\\') continue;
      ++separators;
      if (separators > 2 || (separators == 2 && p[1] != 0)) return FALSE;
    }
    return TRUE;
  }
  return FALSE;
}

BOOL PathIsDirectoryW(LPCWSTR path) {
  if (!path) return FALSE;
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? TRUE : FALSE;
}

BOOL PathIsRelativeW(LPCWSTR path) {
  if (!path || !*path) return TRUE;
  return path[0] == L'\\' || HasDrive(path) ? FALSE : TRUE;
}

LPWSTR PathFindFileNameW(LPCWSTR path) {
  if (!path) return nullptr;
  LPCWSTR name = path;
  for (LPCWSTR p = path; *p; ++p) {
    if ((*p == L'\\' || *p == L':' || *p == L'/') && p[1] && p[1] != L'\\' && p[1] != L'/') name = p + 1;
  }
  return const_cast<LPWSTR>(name);
}

LPWSTR PathFindExtensionW(LPCWSTR path) {
  if (!path) return nullptr;
  LPCWSTR dot = nullptr;
  LPCWSTR p = path;
  for (; *p; ++p) {
    if (*p == L'\\' || *p == L'/' || *p == L' ') {
      dot = nullptr;
    } else if (*p == L'.') {
      dot = p;
    }
  }
  return const_cast<LPWSTR>(dot ? dot : p);
}
