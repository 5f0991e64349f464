// Putting a set of new files in place so that a failure leaves every
// target as it was: each new file first lies beside its target, and only
// when all are there is each renamed over its target, in one step on the
// target's own drive. Used by the installer's and the updater's moves.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// A new file and the final path it goes to (an ordinary full path).
struct FileMove {
  std::wstring source;
  std::wstring target;
};

// The moves that put a tree of files (`sourceDir`, walked with ListFiles)
// at the same relative paths below `targetDir`, in the order of the walk,
// and the folders of the tree there (its empty ones too), parents first.
void TreeMoves(const std::wstring& sourceDir, const std::wstring& targetDir, std::vector<std::wstring>* folders,
               std::vector<FileMove>* moves);

// Checks made before anything moves, each refusal logged naming the path
// ("... cannot be placed (error N), nothing is moved." or "... cannot be
// replaced now (error N), nothing is moved."): every folder can be made
// and every target placed (FolderPlacementError, FilePlacementError), and
// an existing target can be replaced now: it loses a read-only attribute
// and is opened as a replacement needs it (write and delete access,
// sharing all), which Windows refuses for a running program, a library a
// process has loaded and a file held without sharing.
bool CanReplaceFiles(const std::vector<std::wstring>& folders, const std::vector<FileMove>& moves);

// Where ReplaceFiles stopped: the target it failed on and the error.
struct ReplaceFailure {
  std::wstring target;
  DWORD error = ERROR_SUCCESS;
  bool targetsTouched = false;  // false: every target is as it was
};

// Lists the names beside the targets that the new files take (SideNames:
// names no entry holds now) in the list at `listPath`, makes the folders
// (the package's own, empty ones too), then:
// 1. moves every source to the name beside its target with
//    MOVEFILE_COPY_ALLOWED: a rename when both lie on one drive, a copy
//    from another. No target is touched and nothing is overwritten. A
//    failure (a full disk, a name refused) removes every file this step put
//    beside a target and the folders it made, and gives false.
// 2. renames each over its target, in the order given (a read-only target
//    loses the attribute first). A failure gives false; the new files not
//    renamed yet are removed.
// Success or failure, the names are taken off the list once nothing of
// this step is left beside the targets; a kill leaves them listed for the
// next start of either program (RemoveStepLeftovers).
// writeThrough adds MOVEFILE_WRITE_THROUGH to every move.
bool ReplaceFiles(const std::vector<std::wstring>& folders, const std::vector<FileMove>& moves, bool writeThrough,
                  const std::wstring& listPath, ReplaceFailure* failure);
