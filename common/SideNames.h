// The names a replacement puts beside its targets (a copy of a new file, an
// old file renamed away or kept as a backup) and the lists that let a later
// run remove what a killed one left there.
//
// A side name is chosen so that no entry, file or folder, stands under it
// when the step begins, and it is listed in the work folder before it is
// made: whatever a kill leaves beside the targets, the next start of either
// program finds on a list and removes. A list is a JSON array of
//   {"path": side name, "target": its target}  (both ordinary full paths)
// and, on the installer's list, {"package": the downloaded package}, whose
// unpacking folder is the package's name without its extension.
#pragma once

#include <windows.h>

#include <set>
#include <string>
#include <vector>

// One name beside a target, or a folder a step makes (listed as
// {"folder": path}, removed again by the clean-up once it is empty).
struct SideName {
  std::wstring path;
  std::wstring target;
  bool folder = false;
};

// A target as a list names it: its full path as GetFullPathNameW gives it
// (the path itself when there is none).
std::wstring FullTargetPath(const std::wstring& target);

// Chooses the names beside a set of targets. No target of the set and no
// name chosen before is chosen again (compared without regard to case),
// and no name under which an entry exists now (looked up through its
// extended-length form).
class SideNameChooser {
 public:
  explicit SideNameChooser(const std::vector<std::wstring>& targets);

  // The name beside `target` (an ordinary full path): the target's full
  // path (as GetFullPathNameW gives it) with `base` appended, or base + "1",
  // base + "2" ... The file name is shortened (its start kept, "~N" marking
  // it) where the whole would pass MAX_PATH while the target does not, or
  // where the name would pass 255 characters: a side name fits wherever its
  // target fits.
  std::wstring Choose(const std::wstring& target, const std::wstring& base);

 private:
  std::set<std::wstring> taken_;
};

// The folders missing for `folders` (full paths, with or without a trailing
// "\"), below their drives' roots: what making them would create, parents
// first, each once.
std::vector<std::wstring> MissingFolders(const std::vector<std::wstring>& folders);

// Adds the names to the list at `listPath` (keeping what it lists) and
// writes it in one step: a new file beside the old, renamed over it. False
// when it cannot be written.
bool ListSideNames(const std::wstring& listPath, const std::vector<SideName>& names);
// The size in bytes that list takes once the names are added.
unsigned long long ListedSize(const std::wstring& listPath, const std::vector<SideName>& names);
// Takes the names off the list (once a step has ended and removed them);
// the list goes when nothing is left on it.
void UnlistSideNames(const std::wstring& listPath, const std::vector<SideName>& names);

// Where a list's names may lie: the folders (each a full path ending with
// "\") and how the log calls them and the names.
struct SideNameScope {
  std::vector<std::wstring> folders;
  const char* where;  // "the install folder"
  const char* what;   // "a replacement"
  bool targetless = false;  // a copy listed without its target is taken too
};

// Removes what the list at `listPath` names and is still there: a listed
// file is deleted, read-only or not; an old file (".old" ...) whose target
// is missing goes back to its name; a listed folder that is empty then is
// removed, the deepest first. Only a name beside its target in one
// of the scope's folders, as a step makes them, is ever taken; any other
// entry is left alone (logged). What cannot be removed now (a program that
// still runs) stays listed; the list goes once nothing is left on it. A
// list that does not load is removed (logged). Package entries stay.
void RemoveListedSideNames(const std::wstring& listPath, const SideNameScope& scope);

// The installer's package: the listed packages other than `package`, with
// their unpacking folders, are removed and taken off the list, and
// `package` is listed (so that its download may resume, and a later
// install of another package removes it). False when the list cannot be
// written.
bool ListPackage(const std::wstring& listPath, const std::wstring& package);
// Takes `package` off the list once it and its folder are deleted.
void UnlistPackage(const std::wstring& listPath, const std::wstring& package);

// What a program removes at its start, before anything else: the names on
// the lists in `workDir` (FileInstallLeftovers, FileUpdateLeftovers and
// FileHandOverLeftovers) that lie in the install folders, or for the
// hand-over's list in the updater's folders. A list of the other program is
// left while that program runs (its step may be under way).
struct StepLeftoverScope {
  std::vector<std::wstring> installFolders;  // full paths ending with "\"
  std::vector<std::wstring> updaterFolders;
  bool installerList = true;
  bool updaterLists = true;
};
void RemoveStepLeftovers(const std::wstring& workDir, const StepLeftoverScope& scope);

// Whether a program holding the named mutex runs now.
bool NamedMutexHeld(const wchar_t* name);
