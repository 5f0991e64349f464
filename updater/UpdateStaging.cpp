#include "UpdateStaging.h"

#include <windows.h>

#include <vector>

#include "Constants.h"
#include "FileHelpers.h"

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
  return MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH) != FALSE;
}

}  // namespace

std::wstring ProductStagingDir(const std::wstring& workDir, const std::wstring& archive) {
  return AddBackslash(workDir) + GetFileStem(archive);
}

std::wstring UpdaterStagingDir(const std::wstring& workDir) { return AddBackslash(workDir) + NameUpdateUpdate + L".part"; }

bool MoveStagedFiles(const std::wstring& staging, const std::wstring& target) {
  const std::wstring from = AddBackslash(staging);
  const std::wstring to = AddBackslash(target);
  const std::wstring versionFile = Lower(WithBackslashes(DirCplusModule + FileUpdateJson));
  // Folders first, so that empty ones of the package exist too.
  for (const std::wstring& folder : ListDirectories(staging)) {
    if (folder.size() <= from.size()) continue;
    const std::wstring made = to + folder.substr(from.size());
    if (!DirectoryExists(made)) CreateDirectories(made);
  }
  std::vector<std::wstring> files;
  ListFiles(staging, files, L"*.*");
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
    if (FileExists(dir + *archive)) DeleteFileW((dir + *archive).c_str());
    const std::wstring staging = ProductStagingDir(dir, *archive);
    if (archive != &ArchiveUpdateUpdate && DirectoryExists(staging)) DeleteDirectoryTree(staging);
  }
  if (DirectoryExists(UpdaterStagingDir(dir))) DeleteDirectoryTree(UpdaterStagingDir(dir));
}
