#include "UpdateStaging.h"

#include <windows.h>

#include <vector>

#include "Constants.h"
#include "FileHelpers.h"
#include "Log.h"
#include "StringConvert.h"

namespace {

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

std::wstring WithBackslashes(std::wstring path) {
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

bool MoveOne(const std::wstring& from, const std::wstring& to) {
  const std::wstring parent = GetParentDir(to);
  if (!parent.empty() && !DirectoryExists(parent)) CreateDirectories(parent);
  ClearReadOnlyAttribute(to);
  return MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != FALSE;
}

// False when the file at `path` is there and cannot be replaced now. A
// read-only file loses the attribute (the move would clear it too); then
// it is opened as a replacement needs it (write and delete access, sharing
// everything) and closed at once: Windows refuses that for a running
// program or a library a process has loaded and for a file someone holds
// without sharing it.
bool Replaceable(const std::wstring& path, DWORD& error) {
  error = ERROR_SUCCESS;
  if (!ClearReadOnlyAttribute(path)) {
    error = GetLastError();
    return false;
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  CloseHandle(file);
  return true;
}

}  // namespace

std::wstring ProductStagingDir(const std::wstring& workDir, const std::wstring& archive) {
  return ExtendedLengthPath(AddBackslash(workDir) + GetFileStem(archive));
}

std::wstring UpdaterStagingDir(const std::wstring& workDir) {
  return ExtendedLengthPath(AddBackslash(workDir) + NameUpdateUpdate + L".part");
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

bool MoveStagedFiles(const std::wstring& staging, const std::wstring& target) {
  const std::wstring from = AddBackslash(staging);
  const std::wstring to = AddBackslash(target);
  const std::wstring versionFile = Lower(WithBackslashes(DirCplusModule + FileUpdateJson));
  std::vector<std::wstring> files;
  ListFiles(staging, files, L"*.*");
  const std::vector<std::wstring> folders = ListDirectories(staging);
  // Every file or none: one target that cannot be placed (too long for the
  // install folder, a file where a folder belongs) or is in use (the
  // product running, a library it loaded) and nothing is moved, rather than
  // old and new files mixed.
  for (const std::wstring& folder : folders) {
    if (folder.size() > from.size() && !CanMakeFolder(to + folder.substr(from.size()))) return false;
  }
  for (const std::wstring& file : files) {
    const std::wstring in = to + file.substr(from.size());
    if (!CanPlaceFile(in)) return false;
    DWORD error;
    if (!Replaceable(in, error)) {
      WriteLog("%s cannot be replaced now (error %lu), nothing is moved.", WideToAnsi(in).c_str(),
               (unsigned long)error);
      return false;
    }
  }
  // Folders first, so that empty ones of the package exist too.
  for (const std::wstring& folder : folders) {
    if (folder.size() <= from.size()) continue;
    const std::wstring made = to + folder.substr(from.size());
    if (!DirectoryExists(made)) CreateDirectories(made);
  }
  std::wstring last;
  for (const std::wstring& file : files) {
    const std::wstring relative = file.substr(from.size());
    if (Lower(relative) == versionFile) {
      last = relative;
      continue;
    }
    if (!MoveOne(file, to + relative)) return false;
  }
  return last.empty() || MoveOne(from + last, to + last);
}

void RemoveUpdateLeftovers(const std::wstring& workDir) {
  const std::wstring dir = AddBackslash(workDir);
  for (const std::wstring* archive : {&ArchiveUpdateProduct, &ArchiveUpdateProductDelta, &ArchiveUpdateUpdate}) {
    RemovePathItem(dir + *archive);
    if (archive != &ArchiveUpdateUpdate) RemovePathItem(ProductStagingDir(dir, *archive));
  }
  RemovePathItem(UpdaterStagingDir(dir));
}
