#include "FileReplace.h"

#include <set>

#include "FileHelpers.h"
#include "Log.h"
#include "StringConvert.h"

namespace {

// The longest name one folder entry may have.
const size_t kMaxNameLength = 255;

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
void Undo(const std::vector<std::wstring>& sides, const std::vector<std::wstring>& madeFolders) {
  for (const std::wstring& side : sides) DeleteFileEvenIfReadOnly(side);
  for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it) RemoveDirectoryW(it->c_str());
}

// Makes `folder` and its missing parents, noting each one made.
bool MakeFolder(const std::wstring& folder, std::vector<std::wstring>& made) {
  const std::wstring path = RemoveBackslash(folder);
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const std::wstring parent = RemoveBackslash(GetParentDir(path));
  if (parent.size() < path.size() && parent.size() > 3 && !MakeFolder(parent, made)) return false;
  if (!CreateDirectoryW(path.c_str(), NULL) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  made.push_back(path);
  return true;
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

std::wstring SideFileName(const std::wstring& target, const std::wstring& suffix, size_t index) {
  const std::wstring path = ExtendedTarget(target);
  const size_t slash = path.rfind(L'\\');
  const std::wstring name = path.substr(slash + 1);
  if (name.size() + suffix.size() <= kMaxNameLength) return path + suffix;
  const std::wstring mark = L"~" + std::to_wstring(index);
  return path.substr(0, slash + 1) + name.substr(0, kMaxNameLength - suffix.size() - mark.size()) + mark + suffix;
}

std::wstring SideSuffix(const std::vector<std::wstring>& targets, const std::wstring& base, bool unused) {
  std::set<std::wstring> taken;
  for (const std::wstring& target : targets) taken.insert(ToLower(target));
  for (unsigned n = 0;; ++n) {
    const std::wstring suffix = n == 0 ? base : base + std::to_wstring(n);
    bool free = true;
    for (const std::wstring& target : targets) {
      const std::wstring side = target + suffix;
      free = taken.count(ToLower(side)) == 0 && (!unused || GetFileAttributesW(side.c_str()) == INVALID_FILE_ATTRIBUTES);
      if (!free) break;
    }
    if (free) return suffix;
  }
}

bool ReplaceFiles(const std::vector<std::wstring>& folders, const std::vector<FileMove>& moves, bool writeThrough,
                  ReplaceFailure* failure) {
  const DWORD through = writeThrough ? MOVEFILE_WRITE_THROUGH : 0;
  *failure = ReplaceFailure();
  std::vector<std::wstring> made;
  auto fail = [failure](const std::wstring& target, DWORD error) {
    failure->target = target;
    failure->error = error;
    return false;
  };

  // Every folder first, so that empty ones of the set exist too.
  for (const std::wstring& folder : folders) {
    if (!MakeFolder(folder, made)) {
      const DWORD error = GetLastError();
      Undo({}, made);
      return fail(folder, error);
    }
  }
  for (const FileMove& move : moves) {
    if (!MakeFolder(GetParentDir(move.target), made)) {
      const DWORD error = GetLastError();
      Undo({}, made);
      return fail(GetParentDir(move.target), error);
    }
  }

  // Beside the targets: nothing a user sees changes yet.
  std::vector<std::wstring> targets;
  for (const FileMove& move : moves) targets.push_back(move.target);
  const std::wstring suffix = SideSuffix(targets, L".new", false);
  std::vector<std::wstring> sides;
  for (size_t i = 0; i < moves.size(); ++i) {
    const std::wstring side = SideFileName(moves[i].target, suffix, i);
    if (!MoveFileExW(moves[i].source.c_str(), side.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | through)) {
      const DWORD error = GetLastError();
      sides.push_back(side);  // a copy cut short
      Undo(sides, made);
      return fail(moves[i].target, error);
    }
    sides.push_back(side);
  }

  // Each over its target, in one step on its own drive.
  for (size_t i = 0; i < moves.size(); ++i) {
    const std::wstring target = ExtendedTarget(moves[i].target);
    ClearReadOnlyAttribute(target);
    if (!MoveFileExW(sides[i].c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | through)) {
      const DWORD error = GetLastError();
      Undo(std::vector<std::wstring>(sides.begin() + static_cast<std::ptrdiff_t>(i), sides.end()), {});
      failure->targetsTouched = i > 0;
      return fail(moves[i].target, error);
    }
  }
  return true;
}
