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

// The path with a trailing "\" (an empty path stays empty; a path of 260
// characters or more comes back unchanged).
std::wstring AddBackslash(const std::wstring& path);
// The path without one trailing "\"; a root such as C:\ keeps it.
std::wstring RemoveBackslash(const std::wstring& path);

// The path taken as a search pattern: its first match is a file.
bool FileExists(const std::wstring& path);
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
// Nothing in the folder but names beginning with ".".
bool IsDirectoryEmpty(const std::wstring& folder);
// Deletes the folder with its files and sub-folders; what cannot be deleted
// (a read-only or open file, and then its folders) stays, silently.
void DeleteDirectoryTree(const std::wstring& folder);
