// Path text operations and file-system walks on wide Windows paths. Only
// "\" separates, except where an operation says "/" counts too. No state;
// any thread.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Closes a directory search when its scope ends (also by an exception),
// without checking the handle first.
class FindHandleCloser {
 public:
  explicit FindHandleCloser(HANDLE* handle) : handle_(handle) {}
  ~FindHandleCloser() { FindClose(*handle_); }
  FindHandleCloser(const FindHandleCloser&) = delete;
  FindHandleCloser& operator=(const FindHandleCloser&) = delete;

 private:
  HANDLE* handle_;
};

// The prefix of an extended-length path ("\\?\C:\..."), which Windows
// takes verbatim and up to 32,767 characters long.
extern const wchar_t ExtendedLengthPrefix[];

// The extended-length form of a full path ("C:\dir" -> "\\?\C:\dir", "/"
// turned into "\"), for the folders packages are unpacked in, whose items
// may lie deeper than MAX_PATH. A path in that form already, or one that is
// not a full path on a drive, comes back unchanged.
std::wstring ExtendedLengthPath(const std::wstring& path);
// Does the path begin with "\\?\"?
bool IsExtendedLengthPath(const std::wstring& path);

// The path with a trailing "\" (an empty path stays empty; a path of 260
// characters or more comes back unchanged, unless it is an extended-length
// path, which has no such limit).
std::wstring AddBackslash(const std::wstring& path);
// The path without one trailing "\"; a root such as C:\ keeps it. Same
// length rule as AddBackslash.
std::wstring RemoveBackslash(const std::wstring& path);

// The path taken as a search pattern: its first match is a file.
bool FileExists(const std::wstring& path);
// Size of a file in bytes; -1 when there is none.
long long FileSizeOf(const std::wstring& path);
// The folder exists (with or without a trailing "\"); false for a drive root.
bool DirectoryExists(const std::wstring& path);

// Text up to the last "\", with that "\" (C:\a\b.txt -> C:\a\); a path
// without one gets a "\" appended.
std::wstring GetParentDir(const std::wstring& path);
// Text after the last "\", else after the last "/", else the whole text.
std::wstring GetFileName(const std::wstring& path);
// The name without its extension, then suffix (.profile keeps its dot).
std::wstring RemoveExtension(const std::wstring& name, const std::wstring& suffix);
// GetFileName without its extension.
std::wstring GetFileStem(const std::wstring& path);

// Clears the read-only attribute of a file or folder that has it, so that
// it can be deleted or replaced (Windows refuses both for a read-only
// file). True when the item is not read-only afterwards, or is not there.
bool ClearReadOnlyAttribute(const std::wstring& path);
// DeleteFileW of a file of the programs' own, read-only or not (the
// attribute goes first); its result.
bool DeleteFileEvenIfReadOnly(const std::wstring& path);

// The full path GetFullPathNameW gives ("." and ".." resolved, trailing
// dots and blanks trimmed; "\\.\AUX" for a device name); empty when none.
std::wstring FullPathName(const std::wstring& path);
// Does the ordinary path name a device (CON, AUX, COM1, LPT1 ..., with or
// without an extension) rather than a file?
bool NamesDevice(const std::wstring& path);

// Why no file can be placed at `path` (an ordinary full path) by a move
// that first makes its missing folders; 0 when one can. The path must stay
// under MAX_PATH and every folder to be made under 248 characters
// (ERROR_FILENAME_EXCED_RANGE); no file may stand where a folder is needed
// (ERROR_PATH_NOT_FOUND) nor a folder where the file goes
// (ERROR_ACCESS_DENIED); neither the file nor a folder to be made may be
// named as a device (ERROR_INVALID_NAME). `inTheWay`, when given, gets the
// entry that stands in the way (the file where a folder is needed, or the
// folder at `path`), else stays empty.
DWORD FilePlacementError(const std::wstring& path, std::wstring* inTheWay = nullptr);
// The same for a folder to be made at `path`: one can be where a file of a
// short name could be placed inside it.
DWORD FolderPlacementError(const std::wstring& path);
// For a caller that checks every final path before it moves any: true when
// the file can be placed (the folder made); otherwise false, with the log
// line "<path> cannot be placed (error N), <consequence>." and, when an
// entry of another name stands in the way, "<entry> is in the way.".
bool CanPlaceFile(const std::wstring& path, const char* consequence = "nothing is moved");
bool CanMakeFolder(const std::wstring& path);

// Creates the folder and its missing parents. True when it exists afterwards
// (or a file of that name does); a bare relative name has no parent and fails.
bool CreateDirectories(const std::wstring& path);

// A real sub-folder entry of a search in folder (not "." or "..").
bool IsSubDirectoryEntry(const std::wstring& folder, const WIN32_FIND_DATAW& entry);
// Appends every folder below folder, depth first, each before its contents.
void CollectSubDirectories(const std::wstring& folder, std::vector<std::wstring>& list);
// The folder itself (with its "\") followed by every folder below it; empty
// when the folder does not exist.
std::vector<std::wstring> ListDirectories(const std::wstring& folder);
// Appends the files matching pattern in folder and, recursively, in its
// matching sub-folders (callers pass "*.*").
void ListFiles(const std::wstring& folder, std::vector<std::wstring>& list, const std::wstring& pattern);
// Nothing in the folder: its search finds only "." and "..".
bool IsDirectoryEmpty(const std::wstring& folder);
// Removes whatever stands at `path`: a folder with its contents, or a
// file, read-only or not. True when nothing is there afterwards.
bool RemovePathItem(const std::wstring& path);
// Deletes the folder with its files and sub-folders, read-only ones too
// (they lose the attribute first); what cannot be deleted (a file in use,
// and then its folders) stays, silently.
void DeleteDirectoryTree(const std::wstring& folder);
