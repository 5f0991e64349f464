#include "UpdateStaging.h"

#include <windows.h>

#include <vector>

#include "Constants.h"
#include "FileHelpers.h"
#include "FileReplace.h"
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
  std::vector<std::wstring> folders;
  for (const std::wstring& folder : ListDirectories(staging)) {
    if (folder.size() > from.size()) folders.push_back(to + folder.substr(from.size()));
  }
  // The product's update.json last, so that the version it records is
  // never ahead of the files.
  std::vector<FileMove> moves;
  std::vector<FileMove> last;
  for (const std::wstring& file : files) {
    const std::wstring relative = file.substr(from.size());
    (Lower(relative) == versionFile ? last : moves).push_back({file, to + relative});
  }
  moves.insert(moves.end(), last.begin(), last.end());
  // Every file or none: one target that cannot be placed (too long for the
  // install folder, a file where a folder belongs, a device name) or is in
  // use (the product running, a library it loaded) and nothing is moved,
  // rather than old and new files mixed.
  if (!CanReplaceFiles(folders, moves)) return false;
  ReplaceFailure failure;
  if (ReplaceFiles(folders, moves, true, &failure)) return true;
  if (failure.targetsTouched) {
    WriteLog("%s cannot be replaced (error %lu).", WideToAnsi(failure.target).c_str(),
             static_cast<unsigned long>(failure.error));
  } else {
    WriteLog("%s cannot be moved beside its target (error %lu), nothing is replaced.",
             WideToAnsi(failure.target).c_str(), static_cast<unsigned long>(failure.error));
  }
  return false;
}

void RemoveUpdateLeftovers(const std::wstring& workDir) {
  const std::wstring dir = AddBackslash(workDir);
  for (const std::wstring* archive : {&ArchiveUpdateProduct, &ArchiveUpdateProductDelta, &ArchiveUpdateUpdate}) {
    RemovePathItem(dir + *archive);
    if (archive != &ArchiveUpdateUpdate) RemovePathItem(ProductStagingDir(dir, *archive));
  }
  RemovePathItem(UpdaterStagingDir(dir));
}
