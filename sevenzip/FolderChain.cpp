#include "FolderChain.h"

#include <windows.h>

#include <vector>

namespace SevenZip {
namespace intl {

namespace {

// Characters of the path that belong to its root and are never made:
// "C:\" and "\\?\C:\"; for other forms the first two characters ("\\").
size_t RootLength(const std::wstring& path) {
  const size_t drive = path.compare(0, 4, L"\\\\?\\") == 0 ? 4 : 0;
  if (path.size() > drive + 1 && path[drive + 1] == L':') return drive + 3;
  return 2;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool CreateFolderChain(const std::wstring& path) {
  std::wstring folder = path;
  const size_t root = RootLength(folder);
  while (folder.size() > root && folder.back() == L'\\') folder.pop_back();
  if (folder.size() <= root) return true;

  // Up to the first folder that is there, then down again making each.
  std::vector<std::wstring> missing;
  while (folder.size() > root && GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
    missing.push_back(folder);
    const size_t last = folder.rfind(L'\\');
    if (last == std::wstring::npos || last < root) break;
    folder.erase(last);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (!CreateDirectoryW(it->c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return missing.empty() ? IsFolder(folder) : true;
}

}  // namespace intl
}  // namespace SevenZip
