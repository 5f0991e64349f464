#include "FileHelpers.h"

#include <shlwapi.h>

#include <algorithm>

#include "Log.h"
#include "StringConvert.h"

namespace {

const wchar_t kAllEntries[] = L"*.*";

// A copy of the path in a working buffer of at least MAX_PATH characters,
// for the shell's path functions (which only ever shorten it here).
std::vector<wchar_t> WorkingBuffer(const std::wstring& path) {
  std::vector<wchar_t> buffer(std::max<size_t>(MAX_PATH, path.size() + 1), L'\0');
  std::copy(path.begin(), path.end(), buffer.begin());
  return buffer;
}

// The first entry a search finds, if any.
bool FindFirst(const std::wstring& pattern, WIN32_FIND_DATAW* entry) {
  HANDLE search = FindFirstFileW(pattern.c_str(), entry);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindHandleCloser closer(&search);
  return true;
}

bool IsFolderLinkEntry(const WIN32_FIND_DATAW& entry) {
  const DWORD link = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  return (entry.dwFileAttributes & link) == link;
}

// The length of "\\?\C:\", an extended-length drive root.
const size_t kExtendedRootLength = 7;

// The parent of an extended-length path by its text: the shell's path
// functions work within MAX_PATH only. Empty for a root.
std::wstring ExtendedParent(const std::wstring& path) {
  std::wstring trimmed = RemoveBackslash(path);
  if (trimmed.size() < kExtendedRootLength) return std::wstring();
  const size_t last = trimmed.rfind(L'\\');
  if (last == std::wstring::npos || last < kExtendedRootLength - 1) return std::wstring();
  // "\\?\C:\name" -> "\\?\C:\" (the root keeps its backslash).
  return trimmed.substr(0, last == kExtendedRootLength - 1 ? last + 1 : last);
}

bool IsExtendedRoot(const std::wstring& path) {
  return path.size() <= kExtendedRootLength && path.size() >= kExtendedRootLength - 1 && path[5] == L':';
}

}  // namespace

const wchar_t ExtendedLengthPrefix[] = L"\\\\?\\";

bool IsExtendedLengthPath(const std::wstring& path) { return path.compare(0, 4, ExtendedLengthPrefix) == 0; }

std::wstring ExtendedLengthPath(const std::wstring& path) {
  if (IsExtendedLengthPath(path)) return path;
  const bool fullOnDrive = path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/') &&
                           ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
  if (!fullOnDrive) return path;
  // Windows takes the extended form verbatim: one "\\" between names.
  std::wstring extended = ExtendedLengthPrefix;
  for (wchar_t c : path) {
    if (c == L'/') c = L'\\';
    if (c == L'\\' && extended.back() == L'\\' && extended.size() > 4) continue;
    extended += c;
  }
  return extended;
}

std::wstring AddBackslash(const std::wstring& path) {
  if (IsExtendedLengthPath(path)) return path.back() == L'\\' ? path : path + L'\\';
  if (path.size() >= MAX_PATH) return path;
  wchar_t buffer[MAX_PATH] = {};
  std::copy(path.begin(), path.end(), buffer);
  PathAddBackslashW(buffer);
  return buffer;
}

std::wstring RemoveBackslash(const std::wstring& path) {
  if (IsExtendedLengthPath(path)) {
    return path.back() == L'\\' && !IsExtendedRoot(path) ? path.substr(0, path.size() - 1) : path;
  }
  if (path.size() >= MAX_PATH) return path;
  wchar_t buffer[MAX_PATH] = {};
  std::copy(path.begin(), path.end(), buffer);
  PathRemoveBackslashW(buffer);
  return buffer;
}

bool FileExists(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  return FindFirst(path, &entry) && !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

long long FileSizeOf(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  if (!FindFirst(path, &entry)) return -1;
  return (static_cast<long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
}

bool DirectoryExists(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  return FindFirst(RemoveBackslash(path), &entry) && (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring GetParentDir(const std::wstring& path) {
  const size_t last = path.rfind(L'\\');
  if (last == std::wstring::npos) return path + L"\\";
  return path.substr(0, last) + L"\\";
}

std::wstring GetFileName(const std::wstring& path) {
  size_t last = path.rfind(L'\\');
  if (last == std::wstring::npos) last = path.rfind(L'/');
  if (last == std::wstring::npos) return path;
  return path.substr(last + 1);
}

std::wstring RemoveExtension(const std::wstring& name, const std::wstring& suffix) {
  const size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix;
}

std::wstring GetFileStem(const std::wstring& path) { return RemoveExtension(GetFileName(path), L""); }

bool ClearReadOnlyAttribute(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return true;
  const DWORD cleared = attributes & FILE_ATTRIBUTE_DIRECTORY ? attributes & ~FILE_ATTRIBUTE_READONLY
                                                                : FILE_ATTRIBUTE_NORMAL;
  return SetFileAttributesW(path.c_str(), cleared) != FALSE;
}

bool DeleteFileEvenIfReadOnly(const std::wstring& path) {
  ClearReadOnlyAttribute(path);
  return DeleteFileW(path.c_str()) != FALSE;
}

std::wstring FullPathName(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, NULL, NULL);
  if (size == 0) return std::wstring();
  std::vector<wchar_t> buffer(size + 1, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), NULL);
  if (length == 0 || length >= buffer.size()) return std::wstring();
  return std::wstring(buffer.data(), length);
}

bool NamesDevice(const std::wstring& path) {
  return !IsExtendedLengthPath(path) && FullPathName(path).compare(0, 4, L"\\\\.\\") == 0;
}

DWORD FilePlacementError(const std::wstring& path, std::wstring* inTheWay) {
  if (inTheWay != nullptr) inTheWay->clear();
  if (path.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  // A name that reaches a device (aux, con.txt ...) holds no file.
  if (NamesDevice(path)) return ERROR_INVALID_NAME;
  const DWORD existing = GetFileAttributesW(path.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY)) {
    if (inTheWay != nullptr) *inTheWay = path;
    return ERROR_ACCESS_DENIED;
  }
  // Up from the file's folder to the first that is there: each missing one
  // is made, and what is there must be a folder.
  std::wstring folder = path;
  for (;;) {
    const size_t last = folder.rfind(L'\\');
    if (last == std::wstring::npos || last < 3) return ERROR_SUCCESS;  // the drive's root
    folder.erase(last);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_SUCCESS;
      if (inTheWay != nullptr) *inTheWay = folder;
      return ERROR_PATH_NOT_FOUND;
    }
    // A folder is made only with room for an 8.3 name below it.
    if (folder.size() >= MAX_PATH - 12) return ERROR_FILENAME_EXCED_RANGE;
    if (NamesDevice(folder)) return ERROR_INVALID_NAME;
  }
}

DWORD FolderPlacementError(const std::wstring& path) { return FilePlacementError(AddBackslash(path) + L"x"); }

namespace {

bool Placeable(const std::wstring& path, const std::wstring& probe, const char* consequence) {
  std::wstring inTheWay;
  const DWORD error = FilePlacementError(probe, &inTheWay);
  if (error == ERROR_SUCCESS) return true;
  WriteLog("%s cannot be placed (error %lu), %s.", WideToAnsi(path).c_str(), static_cast<unsigned long>(error),
           consequence);
  if (!inTheWay.empty() && inTheWay != path) WriteLog("%s is in the way.", WideToAnsi(inTheWay).c_str());
  return false;
}

}  // namespace

bool CanPlaceFile(const std::wstring& path, const char* consequence) { return Placeable(path, path, consequence); }

bool CanMakeFolder(const std::wstring& path) { return Placeable(path, AddBackslash(path) + L"x", "nothing is moved"); }

bool CreateDirectories(const std::wstring& path) {
  if (path.empty()) return false;
  std::wstring parent;
  if (IsExtendedLengthPath(path)) {
    // Beyond the shell's MAX_PATH buffers: the file system is asked directly.
    if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES || IsExtendedRoot(path)) return true;
    parent = ExtendedParent(path);
    if (parent.empty()) return false;
  } else {
    if (PathFileExistsW(path.c_str()) || PathIsRootW(path.c_str())) return true;
    // The parent: without a trailing backslash, then without the last name.
    // The buffer grows with the path, so a long path still gets its true parent.
    std::vector<wchar_t> buffer = WorkingBuffer(path);
    PathRemoveBackslashW(buffer.data());
    PathRemoveFileSpecW(buffer.data());
    parent = buffer.data();
  }
  if (parent == path) return false;
  if (!CreateDirectories(parent)) return false;

  // Named without a trailing backslash, which would count against the
  // length a folder to be made may have.
  const std::wstring folder = RemoveBackslash(path);
  if (!CreateDirectoryW(folder.c_str(), nullptr) && !CreateDirectoryW(folder.c_str(), nullptr)) {
    // "创建目录失败 %s 。" in GBK
    WriteLog("\xB4\xB4\xBD\xA8\xC4\xBF\xC2\xBC\xCA\xA7\xB0\xDC %s \xA1\xA3", WideToAnsi(path).c_str());
    return false;
  }
  return true;
}

bool IsSubDirectoryEntry(const std::wstring& folder, const WIN32_FIND_DATAW& entry) {
  const std::wstring name = entry.cFileName;
  if (name == L"." || name == L"..") return false;
  if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  // A folder link is not walked into: a tree deletion must never reach
  // outside the tree through it.
  if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
  return DirectoryExists(AddBackslash(folder) + name);
}

void CollectSubDirectories(const std::wstring& folder, std::vector<std::wstring>& list) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((AddBackslash(folder) + kAllEntries).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  FindHandleCloser closer(&search);
  do {
    const std::wstring sub = AddBackslash(folder) + entry.cFileName;
    if (IsFolderLinkEntry(entry)) {
      list.push_back(sub);  // listed, so that a tree deletion removes the link itself
      continue;
    }
    if (!IsSubDirectoryEntry(folder, entry)) continue;
    list.push_back(sub);
    CollectSubDirectories(sub, list);
  } while (FindNextFileW(search, &entry));
}

std::vector<std::wstring> ListDirectories(const std::wstring& folder) {
  std::vector<std::wstring> list;
  if (!DirectoryExists(folder)) return list;
  list.push_back(AddBackslash(folder));
  CollectSubDirectories(folder, list);
  return list;
}

void ListFiles(const std::wstring& folder, std::vector<std::wstring>& list, const std::wstring& pattern) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((AddBackslash(folder) + pattern).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  FindHandleCloser closer(&search);
  do {
    const std::wstring full = AddBackslash(folder) + entry.cFileName;
    if (IsSubDirectoryEntry(folder, entry)) {
      ListFiles(full, list, pattern);
    } else if (FileExists(full)) {
      list.push_back(full);
    }
  } while (FindNextFileW(search, &entry));
}

bool IsDirectoryEmpty(const std::wstring& folder) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((AddBackslash(folder) + kAllEntries).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return true;
  FindHandleCloser closer(&search);
  do {
    const std::wstring name = entry.cFileName;
    if (name != L"." && name != L"..") return false;
  } while (FindNextFileW(search, &entry));
  return true;
}

void DeleteDirectoryTree(const std::wstring& folder) {
  ClearReadOnlyAttribute(folder);
  if (IsDirectoryEmpty(folder)) {
    RemoveDirectoryW(folder.c_str());
    return;
  }
  std::vector<std::wstring> files;
  ListFiles(folder, files, kAllEntries);
  for (const auto& file : files) DeleteFileEvenIfReadOnly(file);

  const std::vector<std::wstring> folders = ListDirectories(folder);
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    ClearReadOnlyAttribute(*it);
    RemoveDirectoryW(it->c_str());
  }
  RemoveDirectoryW(folder.c_str());
}

bool RemovePathItem(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    DeleteDirectoryTree(path);
  } else {
    DeleteFileEvenIfReadOnly(path);
  }
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}
