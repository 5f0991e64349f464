#include "UpdateStaging.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "Constants.h"
#include "FileHelpers.h"
#include "FileReplace.h"
#include "Log.h"
#include "StringConvert.h"

namespace {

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

bool MoveStagedFiles(const std::wstring& staging, const std::wstring& target, const std::wstring& workDir) {
  std::vector<std::wstring> folders;
  std::vector<FileMove> moves;
  TreeMoves(staging, target, &folders, &moves);
  // The product's update.json last, so that the version it records is
  // never ahead of the files.
  const std::wstring versionFile = ToLower(AddBackslash(target) + WithBackslashes(DirCplusModule + FileUpdateJson));
  std::stable_partition(moves.begin(), moves.end(),
                        [&versionFile](const FileMove& move) { return ToLower(move.target) != versionFile; });
  // Every file or none: one target that cannot be placed (too long for the
  // install folder, a file where a folder belongs, a device name) or is in
  // use (the product running, a library it loaded) and nothing is moved,
  // rather than old and new files mixed.
  if (!CanReplaceFiles(folders, moves)) return false;
  ReplaceFailure failure;
  if (ReplaceFiles(folders, moves, true, AddBackslash(workDir) + FileUpdateLeftovers, &failure)) return true;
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
  // A batch cut short (its hand-over is started again when it is pending);
  // one that still runs the new updater only ends a few lines early.
  RemovePathItem(dir + FileUpdateBat);
}
