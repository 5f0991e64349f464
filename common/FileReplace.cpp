#include "FileReplace.h"

#include "FileHelpers.h"
#include "Log.h"
#include "SideNames.h"
#include "StringConvert.h"

namespace {

// False when the file at `path` is there and cannot be replaced now (see
// CanReplaceFiles), with the error.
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

// The extended-length form of a final path as Windows resolves it, so that
// the name beside it may pass MAX_PATH and the target keeps the name an
// ordinary path gives it ("a.\b" is "a\b", a trailing dot is dropped).
std::wstring ExtendedTarget(const std::wstring& target) {
  const std::wstring full = FullPathName(target);
  return ExtendedLengthPath(full.empty() ? target : full);
}

// Removes what this step put beside the targets and the folders it made
// (the deepest first; a folder that is not empty stays).
void Undo(const std::vector<SideName>& sides, const std::vector<std::wstring>& madeFolders) {
  for (const SideName& side : sides) DeleteFileEvenIfReadOnly(ExtendedLengthPath(side.path));
  for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it) RemoveDirectoryW(it->c_str());
}

}  // namespace

void TreeMoves(const std::wstring& sourceDir, const std::wstring& targetDir, std::vector<std::wstring>* folders,
               std::vector<FileMove>* moves) {
  const std::wstring from = AddBackslash(sourceDir);
  const std::wstring to = AddBackslash(targetDir);
  for (const std::wstring& folder : ListDirectories(sourceDir)) {
    if (folder.size() > from.size()) folders->push_back(to + folder.substr(from.size()));
  }
  std::vector<std::wstring> files;
  ListFiles(sourceDir, files, L"*.*");
  for (const std::wstring& file : files) moves->push_back({file, to + file.substr(from.size())});
}

bool CanReplaceFiles(const std::vector<std::wstring>& folders, const std::vector<FileMove>& moves) {
  for (const FileMove& move : moves) {
    if (!CanPlaceFile(move.target)) return false;
  }
  for (const std::wstring& folder : folders) {
    if (!CanMakeFolder(folder)) return false;
  }
  for (const FileMove& move : moves) {
    DWORD error;
    if (!Replaceable(move.target, error)) {
      WriteLog("%s cannot be replaced now (error %lu), nothing is moved.", WideToAnsi(move.target).c_str(),
               static_cast<unsigned long>(error));
      return false;
    }
  }
  return true;
}

bool ReplaceFiles(const std::vector<std::wstring>& folders, const std::vector<FileMove>& moves, bool writeThrough,
                  const std::wstring& listPath, ReplaceFailure* failure) {
  const DWORD through = writeThrough ? MOVEFILE_WRITE_THROUGH : 0;
  *failure = ReplaceFailure();
  auto fail = [failure](const std::wstring& target, DWORD error) {
    failure->target = target;
    failure->error = error;
    return false;
  };

  // Names beside the targets that nothing holds now, listed before the
  // first is made.
  std::vector<std::wstring> targets;
  for (const FileMove& move : moves) targets.push_back(move.target);
  SideNameChooser chooser(targets);
  std::vector<SideName> sides;
  for (const FileMove& move : moves) sides.push_back({chooser.Choose(move.target, L".new"), FullTargetPath(move.target)});
  // And the folders it makes (the set's own, empty ones too, and those the
  // targets need), so that a kill leaves none of them either.
  std::vector<std::wstring> needed = folders;
  for (const FileMove& move : moves) needed.push_back(GetParentDir(move.target));
  const std::vector<std::wstring> missing = MissingFolders(needed);
  std::vector<SideName> listed = sides;
  for (const std::wstring& folder : missing) listed.push_back({FullTargetPath(folder), L"", true});
  if (!ListSideNames(listPath, listed)) return fail(listPath, GetLastError());

  // Every folder first, parents first.
  std::vector<std::wstring> made;
  auto undo = [&](const std::vector<SideName>& left, DWORD error, const std::wstring& target) {
    Undo(left, made);
    UnlistSideNames(listPath, listed);
    return fail(target, error);
  };
  for (const std::wstring& folder : missing) {
    if (!CreateDirectoryW(folder.c_str(), NULL)) {
      const DWORD error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS) return undo({}, error, folder);
      continue;  // made meanwhile: not this step's
    }
    made.push_back(folder);
  }

  // Beside the targets: nothing a user sees changes yet.
  for (size_t i = 0; i < moves.size(); ++i) {
    const std::wstring side = ExtendedLengthPath(sides[i].path);
    if (!MoveFileExW(moves[i].source.c_str(), side.c_str(), MOVEFILE_COPY_ALLOWED | through)) {
      const DWORD error = GetLastError();
      // A copy cut short is this step's; an entry that took the name since
      // is not.
      const bool cut = error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS;
      return undo(std::vector<SideName>(sides.begin(), sides.begin() + static_cast<std::ptrdiff_t>(i + (cut ? 1 : 0))),
                  error, moves[i].target);
    }
  }

  // Each over its target, in one step on its own drive.
  for (size_t i = 0; i < moves.size(); ++i) {
    const std::wstring target = ExtendedTarget(moves[i].target);
    ClearReadOnlyAttribute(target);
    if (!MoveFileExW(ExtendedLengthPath(sides[i].path).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | through)) {
      const DWORD error = GetLastError();
      failure->targetsTouched = i > 0;
      return undo(std::vector<SideName>(sides.begin() + static_cast<std::ptrdiff_t>(i), sides.end()), error,
                  moves[i].target);
    }
  }
  UnlistSideNames(listPath, listed);
  return true;
}
