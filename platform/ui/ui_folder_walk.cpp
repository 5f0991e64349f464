#include "ui_folder_walk.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

namespace DuiLib {

namespace {

bool IsDriveRoot(const std::wstring& folder) {
  return folder.size() == 3 && folder[1] == L':' && folder[2] == L'\\';
}

// Closes a directory search on every path out.
struct FindHandle {
  HANDLE handle;
  ~FindHandle() {
    if (handle != INVALID_HANDLE_VALUE) ::FindClose(handle);
  }
};

}  // namespace

std::vector<std::wstring> ListDrives() {
  std::vector<std::wstring> drives;
  for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
    std::wstring root = std::wstring(1, letter) + L":\\";
    DWORD attributes = ::GetFileAttributesW(root.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      drives.push_back(root);
    }
  }
  return drives;
}

bool ListSubFolders(const std::wstring& folder, std::vector<std::wstring>* names) {
  names->clear();
  if (folder.empty()) return false;
  std::wstring pattern = folder;
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data;
  FindHandle find = {::FindFirstFileW(pattern.c_str(), &data)};
  if (find.handle == INVALID_HANDLE_VALUE) return false;
  do {
    std::wstring name = data.cFileName;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0) continue;
    if (name == L"." || name == L"..") continue;
    names->push_back(name);
  } while (::FindNextFileW(find.handle, &data));
  // As a Windows folder view lists them: by name, ignoring case.
  std::stable_sort(names->begin(), names->end(), [](const std::wstring& a, const std::wstring& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
      return std::towlower(static_cast<wint_t>(x)) < std::towlower(static_cast<wint_t>(y));
    });
  });
  return true;
}

std::wstring ParentFolder(const std::wstring& folder) {
  if (folder.empty() || IsDriveRoot(folder)) return std::wstring();
  size_t slash = folder.find_last_of(L'\\');
  if (slash == std::wstring::npos) return std::wstring();
  // "C:\a" -> "C:\" keeps the root's backslash.
  if (slash == 2 && folder[1] == L':') return folder.substr(0, 3);
  return folder.substr(0, slash);
}

std::wstring ChildFolder(const std::wstring& folder, const std::wstring& name) {
  if (!folder.empty() && folder.back() == L'\\') return folder + name;
  return folder + L'\\' + name;
}

}  // namespace DuiLib
