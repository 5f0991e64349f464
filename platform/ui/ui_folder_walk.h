// What the folder dialogue walks: the machine's drives and the folders
// inside a folder, through the Win32 calls a Windows program makes.
//
// Folders are Windows paths without a trailing backslash, except a drive's
// root ("C:\"); the empty path stands for the computer, above the drives.
#pragma once

#include <string>
#include <vector>

namespace DuiLib {

// The roots of the drives that exist ("C:\" ...), in letter order.
std::vector<std::wstring> ListDrives();

// The names of the folders inside a folder, by name ignoring case; hidden
// folders are left out. False when the folder
// cannot be read (the list is then empty).
bool ListSubFolders(const std::wstring& folder, std::vector<std::wstring>* names);

// The folder one level up: "C:\a\b" -> "C:\a", "C:\a" -> "C:\", a drive's
// root -> "" (the computer), "" -> "".
std::wstring ParentFolder(const std::wstring& folder);

// A folder inside another: ("C:\", "a") -> "C:\a", ("C:\a", "b") -> "C:\a\b".
std::wstring ChildFolder(const std::wstring& folder, const std::wstring& name);

}  // namespace DuiLib
