#include "SideNames.h"

#include <json/json.h>

#include <algorithm>
#include <set>

#include "Constants.h"
#include "FileHelpers.h"
#include "JsonConfig.h"
#include "Log.h"
#include "StringConvert.h"
#include "TextFileWriter.h"

namespace {

// The longest name one folder entry may have.
const size_t kMaxNameLength = 255;
// The longest ordinary path, without its NUL.
const size_t kMaxPathLength = MAX_PATH - 1;

// A value as one line of JSON text, for the log.
std::string JsonText(const Json::Value& value) {
  std::string text = Json::FastWriter().write(value);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

bool SamePath(const std::wstring& a, const std::wstring& b) { return ToLower(a) == ToLower(b); }

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(ExtendedLengthPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The entries of the list at `listPath`: true with an empty list when there
// is none; false when a file is there that is no list (not JSON, or
// another kind of value).
bool LoadList(const std::wstring& listPath, Json::Value& list) {
  list = Json::Value(Json::arrayValue);
  if (GetFileAttributesW(listPath.c_str()) == INVALID_FILE_ATTRIBUTES) return true;
  JsonConfig config;
  try {
    if (!config.Load(listPath) || !config.GetRoot().isArray()) return false;
  } catch (...) {
    return false;
  }
  list = config.GetRoot();
  return true;
}

std::string ListText(const Json::Value& list) { return Json::StyledWriter().write(list); }

// Writes the list in one step, or removes it when it is empty.
bool SaveList(const std::wstring& listPath, const Json::Value& list) {
  if (list.empty()) return RemovePathItem(listPath);
  return ReplaceCrLfTextFile(listPath, ListText(list));
}

std::string ListName(const std::wstring& listPath) { return WideToAnsi(GetFileName(listPath)); }

// A string member of an entry, or empty.
std::wstring Member(const Json::Value& entry, const char* name) {
  if (!entry.isObject()) return L"";
  const Json::Value& value = entry[name];
  return value.isString() ? Utf8ToWide(value.asString()) : L"";
}

// What an entry names: a file beside a target, or a folder.
std::wstring EntryName(const Json::Value& entry) {
  const std::wstring path = Member(entry, "path");
  return path.empty() ? Member(entry, "folder") : path;
}

// The list with the names added (those listed already once).
Json::Value WithNames(Json::Value list, const std::vector<SideName>& names) {
  std::vector<std::wstring> listed;
  for (const Json::Value& entry : list) listed.push_back(ToLower(EntryName(entry)));
  std::sort(listed.begin(), listed.end());
  for (const SideName& name : names) {
    if (std::binary_search(listed.begin(), listed.end(), ToLower(name.path))) continue;
    Json::Value entry(Json::objectValue);
    entry[name.folder ? "folder" : "path"] = WideToUtf8(name.path);
    if (!name.target.empty()) entry["target"] = WideToUtf8(name.target);
    list.append(entry);
  }
  return list;
}

// Whether `path` names an item below the folder (a full path ending with
// "\"), and no other: no "." or ".." step, no name that Windows would trim
// (trailing dots and blanks), no "/" and no stream.
bool InsideFolder(const std::wstring& path, const std::wstring& folder) {
  if (folder.empty() || path.size() <= folder.size() || !SamePath(path.substr(0, folder.size()), folder)) {
    return false;
  }
  const std::wstring rest = path.substr(folder.size());
  if (rest.find_first_of(L"/:") != std::wstring::npos) return false;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find(L'\\', start);
    if (end == std::wstring::npos) end = rest.size();
    const std::wstring name = rest.substr(start, end - start);
    if (name.empty() || name.back() == L'.' || name.back() == L' ') return false;
    start = end + 1;
  }
  return true;
}

// The length of the side suffix a file name ends with (".new", ".old",
// either followed by digits); 0 when it has none or is nothing else.
size_t SideSuffixLength(const std::wstring& name) {
  const size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos || dot == 0 || name.size() < dot + 4) return 0;
  const std::wstring kind = ToLower(name.substr(dot, 4));
  if (kind != L".new" && kind != L".old") return 0;
  if (name.find_first_not_of(L"0123456789", dot + 4) != std::wstring::npos) return 0;
  return name.size() - dot;
}

bool IsOldName(const std::wstring& name) {
  const size_t length = SideSuffixLength(name);
  return length > 0 && ToLower(name.substr(name.size() - length, 4)) == L".old";
}

// How much of a target's name a shortened name beside it keeps before its
// mark ("~N") and plain suffix: as much as fits in a folder entry and, for a
// target that fits in MAX_PATH, in MAX_PATH too. 0: it cannot be shortened.
size_t KeptLength(size_t folderLength, size_t nameLength, size_t markLength, size_t baseLength, bool targetFits) {
  size_t room = kMaxNameLength;
  if (targetFits) room = std::min(room, kMaxPathLength - folderLength);
  if (room <= markLength + baseLength) return 0;
  return std::min(nameLength, room - markLength - baseLength);
}

// Whether `side` (a full path) is a name a step gives beside `target` (a
// full path in the same folder): the target's name with a side suffix, or,
// shortened, exactly the start of it SideNameChooser keeps, a mark and a
// plain suffix.
bool IsSideNameOf(const std::wstring& side, const std::wstring& target) {
  const std::wstring sideName = GetFileName(side);
  const size_t suffix = SideSuffixLength(sideName);
  if (suffix == 0) return false;
  const std::wstring stem = ToLower(sideName.substr(0, sideName.size() - suffix));
  const std::wstring name = ToLower(GetFileName(target));
  if (stem == name) return true;
  const size_t tilde = stem.rfind(L'~');
  if (suffix != 4 || tilde == std::wstring::npos || tilde == 0 || tilde + 1 == stem.size() ||
      stem.find_first_not_of(L"0123456789", tilde + 1) != std::wstring::npos) {
    return false;
  }
  const size_t kept = KeptLength(target.size() - name.size(), name.size(), stem.size() - tilde, suffix,
                                 target.size() <= kMaxPathLength);
  return kept == tilde && name.compare(0, tilde, stem, 0, tilde) == 0;
}

// Why an entry is not taken: "" when it is one a step makes in one of the
// scope's folders, "outside" or "not a side name".
const char* Refusal(const std::wstring& path, const std::wstring& target, const SideNameScope& scope) {
  const auto inside = [&scope](const std::wstring& name, std::wstring* folder) {
    for (const std::wstring& candidate : scope.folders) {
      if (InsideFolder(name, candidate)) {
        *folder = candidate;
        return true;
      }
    }
    return false;
  };
  std::wstring folder, targetFolder;
  if (!inside(path, &folder) || (!target.empty() && !inside(target, &targetFolder))) return "outside";
  if (target.empty()) {
    // Lists of earlier updaters named their copies alone.
    return scope.targetless && SideSuffixLength(GetFileName(path)) > 0 ? "" : "not a side name";
  }
  if (!SamePath(GetParentDir(path), GetParentDir(target)) || !IsSideNameOf(path, target)) return "not a side name";
  return "";
}

// Removes one listed name (a file, never a folder); false when it is still
// there. An old file whose target is missing (a step ended between renaming
// it away and moving the new file in) goes back to its name instead.
bool RemoveSideName(const std::wstring& path, const std::wstring& target) {
  const std::wstring side = ExtendedLengthPath(path);
  const DWORD attributes = GetFileAttributesW(side.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (!target.empty() && IsOldName(GetFileName(path)) && !Exists(target)) {
    return MoveFileExW(side.c_str(), ExtendedLengthPath(target).c_str(), 0) != FALSE;
  }
  return DeleteFileEvenIfReadOnly(side);
}

// The unpacking folder of a package: its name without the extension.
std::wstring UnpackingFolder(const std::wstring& package) {
  return ExtendedLengthPath(GetParentDir(package) + GetFileStem(package));
}

// Whether a listed package is one the installer downloads into the folder
// of the list: a file of that folder with an extension, named as none of
// the programs' own files there (the logs, the install record, update.bat,
// the lists, the updater's packages and unpacking folders).
bool IsPackageOf(const std::wstring& package, const std::wstring& listPath) {
  if (!SamePath(GetParentDir(package), GetParentDir(listPath)) || !InsideFolder(package, GetParentDir(listPath))) {
    return false;
  }
  const std::wstring name = ToLower(GetFileName(package));
  const std::wstring stem = ToLower(GetFileStem(package));
  if (stem.empty() || stem == name || name.substr(stem.size()) == L".log") return false;
  for (const std::wstring& own : {FileInstallRecord, FileUpdateBat, FileInstallLeftovers, FileUpdateLeftovers,
                                  FileHandOverLeftovers}) {
    if (name == ToLower(own) || name == ToLower(own) + L".tmp") return false;
  }
  // The updater's packages, whose unpacking folders bear their stems.
  for (const std::wstring& own : {ArchiveUpdateProduct, ArchiveUpdateProductDelta, ArchiveUpdateUpdate}) {
    if (stem == ToLower(GetFileStem(own))) return false;
  }
  return stem != ToLower(NameUpdateUpdate) + L".part";
}

}  // namespace

std::wstring FullTargetPath(const std::wstring& target) {
  const std::wstring full = FullPathName(target);
  return full.empty() ? target : full;
}

std::vector<std::wstring> MissingFolders(const std::vector<std::wstring>& folders) {
  std::vector<std::wstring> missing;
  std::set<std::wstring> seen;
  for (const std::wstring& folder : folders) {
    std::vector<std::wstring> chain;
    for (std::wstring path = RemoveBackslash(folder); path.size() > 3;) {
      if (seen.count(ToLower(path)) != 0 || GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) break;
      chain.push_back(path);
      const std::wstring parent = RemoveBackslash(GetParentDir(path));
      if (parent.size() >= path.size()) break;
      path = parent;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      seen.insert(ToLower(*it));
      missing.push_back(*it);
    }
  }
  return missing;
}

SideNameChooser::SideNameChooser(const std::vector<std::wstring>& targets) {
  for (const std::wstring& target : targets) taken_.insert(ToLower(FullTargetPath(target)));
}

std::wstring SideNameChooser::Choose(const std::wstring& target, const std::wstring& base) {
  const std::wstring full = FullTargetPath(target);
  const size_t slash = full.rfind(L'\\');
  const std::wstring folder = full.substr(0, slash + 1);
  const std::wstring name = full.substr(slash + 1);
  const bool targetFits = full.size() <= kMaxPathLength;
  for (unsigned n = 0;; ++n) {
    const std::wstring suffix = n == 0 ? base : base + std::to_wstring(n);
    std::wstring side = folder + name + suffix;
    if (name.size() + suffix.size() > kMaxNameLength || (targetFits && side.size() > kMaxPathLength)) {
      // The start of the name, marked, and the plain suffix.
      const std::wstring mark = L"~" + std::to_wstring(n + 1);
      const size_t kept = KeptLength(folder.size(), name.size(), mark.size(), base.size(), targetFits);
      if (kept > 0) side = folder + name.substr(0, kept) + mark + base;
    }
    const std::wstring key = ToLower(side);
    if (taken_.count(key) != 0 || Exists(side)) continue;
    taken_.insert(key);
    return side;
  }
}

bool ListSideNames(const std::wstring& listPath, const std::vector<SideName>& names) {
  Json::Value list;
  if (!LoadList(listPath, list)) {
    WriteLog("%s is not a list of names: replaced.", ListName(listPath).c_str());
    list = Json::Value(Json::arrayValue);
  }
  return ReplaceCrLfTextFile(listPath, ListText(WithNames(list, names)));
}

unsigned long long ListedSize(const std::wstring& listPath, const std::vector<SideName>& names) {
  Json::Value list;
  if (!LoadList(listPath, list)) list = Json::Value(Json::arrayValue);
  const std::string text = ListText(WithNames(list, names));
  // Written with CR LF line ends.
  return text.size() + static_cast<unsigned long long>(std::count(text.begin(), text.end(), '\n'));
}

void UnlistSideNames(const std::wstring& listPath, const std::vector<SideName>& names) {
  Json::Value list;
  if (!LoadList(listPath, list)) return;
  std::vector<std::wstring> gone;
  for (const SideName& name : names) gone.push_back(ToLower(name.path));
  std::sort(gone.begin(), gone.end());
  Json::Value kept(Json::arrayValue);
  for (const Json::Value& entry : list) {
    if (!std::binary_search(gone.begin(), gone.end(), ToLower(EntryName(entry)))) kept.append(entry);
  }
  if (kept.size() != list.size()) SaveList(listPath, kept);
}

void RemoveListedSideNames(const std::wstring& listPath, const SideNameScope& scope) {
  Json::Value list;
  if (!LoadList(listPath, list)) {
    WriteLog("%s is not a list of names: removed.", ListName(listPath).c_str());
    RemovePathItem(listPath);
    return;
  }
  if (list.empty()) {
    RemovePathItem(listPath);
    return;
  }
  Json::Value kept(Json::arrayValue);
  std::vector<const Json::Value*> folders;
  for (const Json::Value& entry : list) {
    if (entry.isObject() && entry.isMember("package")) {
      kept.append(entry);  // the installer's own to decide
      continue;
    }
    if (entry.isObject() && entry.isMember("folder")) {
      folders.push_back(&entry);
      continue;
    }
    const std::wstring path = Member(entry, "path");
    const std::wstring target = Member(entry, "target");
    const bool targetGiven = entry.isObject() && !entry["target"].isNull();
    const char* refusal = path.empty() || (targetGiven && target.empty()) ? "outside" : Refusal(path, target, scope);
    // No step puts a folder beside a target.
    const DWORD attributes = *refusal == '\0' ? GetFileAttributesW(ExtendedLengthPath(path).c_str()) : 0;
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) refusal = "a folder";
    if (std::string(refusal) == "outside") {
      WriteLog("%s names %s outside %s: left alone.", ListName(listPath).c_str(), JsonText(entry).c_str(), scope.where);
    } else if (*refusal != '\0') {
      WriteLog("%s names %s, which is no copy or old file of %s: left alone.", ListName(listPath).c_str(),
               JsonText(entry).c_str(), scope.what);
    } else if (!RemoveSideName(path, target)) {
      kept.append(entry);
    }
  }
  // The folders a step made, once what it left in them is gone: the
  // deepest first; one that holds something else now stays, unlisted,
  // unless a name still listed lies in it.
  std::sort(folders.begin(), folders.end(), [](const Json::Value* a, const Json::Value* b) {
    return Member(*a, "folder").size() > Member(*b, "folder").size();
  });
  for (const Json::Value* entry : folders) {
    const std::wstring folder = Member(*entry, "folder");
    bool inside = false;
    for (const std::wstring& candidate : scope.folders) inside = inside || InsideFolder(folder, candidate);
    if (!inside) {
      WriteLog("%s names %s outside %s: left alone.", ListName(listPath).c_str(), JsonText(*entry).c_str(), scope.where);
      continue;
    }
    const std::wstring extended = ExtendedLengthPath(folder);
    const DWORD attributes = GetFileAttributesW(extended.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        RemoveDirectoryW(extended.c_str())) {
      continue;
    }
    const std::wstring prefix = ToLower(AddBackslash(folder));
    bool holdsListed = false;
    for (const Json::Value& left : kept) holdsListed = holdsListed || ToLower(EntryName(left)).rfind(prefix, 0) == 0;
    if (holdsListed) kept.append(*entry);
  }
  SaveList(listPath, kept);
}

bool ListPackage(const std::wstring& listPath, const std::wstring& package) {
  Json::Value list;
  if (!LoadList(listPath, list)) {
    WriteLog("%s is not a list of names: replaced.", ListName(listPath).c_str());
    list = Json::Value(Json::arrayValue);
  }
  Json::Value kept(Json::arrayValue);
  bool listed = false;
  for (const Json::Value& entry : list) {
    if (!entry.isObject() || !entry.isMember("package")) {
      kept.append(entry);
      continue;
    }
    const std::wstring other = Member(entry, "package");
    if (SamePath(other, package)) {
      listed = true;
      kept.append(entry);
    } else if (!IsPackageOf(other, listPath)) {
      WriteLog("%s names %s, which is no package of an install: left alone.", ListName(listPath).c_str(),
               JsonText(entry).c_str());
    } else if (!RemovePathItem(ExtendedLengthPath(other)) || !RemovePathItem(UnpackingFolder(other))) {
      kept.append(entry);  // still held: a later install tries again
    }
  }
  if (!listed) {
    Json::Value entry(Json::objectValue);
    entry["package"] = WideToUtf8(package);
    kept.append(entry);
  }
  return SaveList(listPath, kept);
}

void UnlistPackage(const std::wstring& listPath, const std::wstring& package) {
  Json::Value list;
  if (!LoadList(listPath, list)) return;
  Json::Value kept(Json::arrayValue);
  for (const Json::Value& entry : list) {
    if (!(entry.isObject() && entry.isMember("package") && SamePath(Member(entry, "package"), package))) {
      kept.append(entry);
    }
  }
  if (kept.size() != list.size()) SaveList(listPath, kept);
}

void RemoveStepLeftovers(const std::wstring& workDir, const StepLeftoverScope& scope) {
  const std::wstring dir = AddBackslash(workDir);
  const SideNameScope install = {scope.installFolders, "the install folder", "a replacement"};
  if (scope.installerList) RemoveListedSideNames(dir + FileInstallLeftovers, install);
  if (scope.updaterLists) {
    RemoveListedSideNames(dir + FileUpdateLeftovers, install);
    RemoveListedSideNames(dir + FileHandOverLeftovers, {scope.updaterFolders, "the updater's folder", "a hand-over", true});
  }
}

bool NamedMutexHeld(const wchar_t* name) {
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name);
  if (mutex == NULL) return false;
  CloseHandle(mutex);
  return true;
}
