#include "path_map.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cwctype>
#include <vector>

#include "host_text.h"
#include "machine.h"
#include "win32_error.h"
#include "reachable_path.h"

namespace win32 {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool OnlyDots(const std::wstring& part) { return part.find_first_not_of(L'.') == std::wstring::npos; }

// Splits the text after a drive or root into components, dropping "." and
// resolving ".." against what came before (never above the root); then the
// last component loses its trailing dots and blanks (unless a separator ends
// the path) and the others one trailing dot, as Win32 normalisation does.
std::vector<std::wstring> Components(const std::wstring& rest, bool rooted) {
  std::vector<std::wstring> parts;
  for (size_t i = 0; i <= rest.size();) {
    size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j])) ++j;
    const std::wstring part = rest.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == L".") continue;
    if (part != L"..") {
      parts.push_back(part);
    } else if (!parts.empty() && parts.back() != L"..") {
      parts.pop_back();
    } else if (!rooted) {
      parts.push_back(part);
    }
  }
  const bool endsWithSeparator = !rest.empty() && IsSeparator(rest.back());
  std::vector<std::wstring> names;
  for (size_t i = 0; i < parts.size(); ++i) {
    std::wstring part = parts[i];
    if (part == L"..") {
      names.push_back(part);
    } else if (i + 1 == parts.size() && !endsWithSeparator) {
      const size_t keep = part.find_last_not_of(L". ");
      if (keep != std::wstring::npos) names.push_back(part.substr(0, keep + 1));
    } else {
      if (part.back() == L'.' && !OnlyDots(part)) part.pop_back();
      names.push_back(part);
    }
  }
  return names;
}

bool IsForbiddenCharacter(wchar_t c) {
  return (c >= 1 && c < 32) || c == L'<' || c == L'>' || c == L':' || c == L'"' || c == L'|' || c == L'?' ||
         c == L'*';
}

std::string Join(std::string base, const std::vector<std::wstring>& parts, size_t count) {
  for (size_t i = 0; i < count && i < parts.size(); ++i) {
    if (!base.empty() && base.back() != '/') base += '/';
    base += HostUtf8(parts[i]);
  }
  return base;
}

bool IsHostDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.empty() ? "." : ReachablePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DriveDirectory(wchar_t letter, std::string* dir) {
  const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  if (drive == 'z') {
    *dir = "/";
    return true;
  }
  std::string path = MachinePath(std::string("drive_") + drive);
  if (IsHostDirectory(path)) {
    *dir = path;
    return true;
  }
  if (drive == 'c' && ::mkdir(path.c_str(), 0755) == 0) {
    *dir = path;
    return true;
  }
  return false;
}

bool HasForbiddenCharacter(const std::wstring& name) {
  for (wchar_t c : name) {
    if (IsForbiddenCharacter(c)) return true;
  }
  return false;
}

// Length in UTF-16 units, as Windows counts a path.
size_t Utf16Length(const std::wstring& text) {
  size_t n = 0;
  for (wchar_t c : text) n += static_cast<unsigned long>(c) > 0xFFFF ? 2 : 1;
  return n;
}

// The prefix that hands a path to the file system as it is written.
constexpr wchar_t kVerbatimPrefix[] = L"\\\\?\\";
constexpr size_t kVerbatimPrefixLength = 4;
// The longest path the prefix allows, counting the terminating NUL.
constexpr size_t kMaxVerbatimPath = 32767;
// The longest name one component may have on the file system.
constexpr size_t kMaxComponent = 255;


// A name the file system refuses when a path reaches it unchanged: nothing
// between two backslashes, "." and ".." (no longer resolved), a slash (no
// longer a separator), the characters it refuses anywhere, and a name longer
// than a component may be. NTFS answers each with STATUS_OBJECT_NAME_INVALID,
// which Win32 reports as ERROR_INVALID_NAME (and not as
// ERROR_FILENAME_EXCED_RANGE, which is the answer for a whole path too long).
bool IsVerbatimNameRefused(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L".." || Utf16Length(name) > kMaxComponent) return true;
  for (wchar_t c : name) {
    if (c == L'/' || IsForbiddenCharacter(c)) return true;
  }
  return false;
}

// The length of the full Windows path: "X:" and "\name" per component, the
// root's "\" alone, and a trailing separator kept as Windows keeps it.
size_t FullLength(const std::vector<std::wstring>& parts, bool endsWithSeparator) {
  if (parts.empty()) return 3;
  size_t n = 2;
  for (const auto& part : parts) n += 1 + Utf16Length(part);
  return n + (endsWithSeparator ? 1 : 0);
}

// The Windows path of the process's current directory; empty when unknown.
std::wstring CurrentDirectory() {
  std::vector<char> cwd(4096);
  return ::getcwd(cwd.data(), cwd.size()) ? WindowsPathOfHost(cwd.data()) : std::wstring();
}

bool HasDriveLetter(const std::wstring& p) {
  return p.size() >= 2 && p[1] == L':' && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z'));
}

// The path on its drive ("X:" and what follows) for one Windows takes
// against the current directory: a relative one; a drive-relative one
// ("C:x", "C:") on the current directory's drive (on another drive it lies
// in that drive's root); one rooted without a drive ("\x"), on the current
// directory's drive (C: when that is unknown). Empty when a relative path
// meets an unknown current directory. A path with a drive and a root comes
// back as it is.
std::wstring OnItsDrive(const std::wstring& p) {
  const bool hasDrive = HasDriveLetter(p);
  if (hasDrive && p.size() > 2 && IsSeparator(p[2])) return p;
  const std::wstring current = CurrentDirectory();
  if (hasDrive) {
    const bool sameDrive = !current.empty() && std::towupper(current[0]) == std::towupper(p[0]);
    return sameDrive ? current + L"\\" + p.substr(2) : p.substr(0, 2) + L"\\" + p.substr(2);
  }
  if (IsSeparator(p[0])) return (current.empty() ? std::wstring(L"C:") : current.substr(0, 2)) + p;
  return current.empty() ? std::wstring() : current + L"\\" + p;
}

// How long a full path may be, and the answer past that.
struct Limit {
  size_t size;
  unsigned error;
  bool withSeparator;  // measured with a trailing separator added
  bool holdsVerbatim;  // also for a path given with the \\?\ prefix
};

// Without the \\?\ prefix Windows refuses a full path of MAX_PATH (260)
// characters or more, counting the terminating NUL: a file or folder named
// by a longer path cannot be found (ERROR_PATH_NOT_FOUND).
constexpr Limit kPathLimit{kMaxPath, ERROR_PATH_NOT_FOUND, false, false};
// A folder to be created leaves room for an 8.3 name below it: 248 or more
// is ERROR_FILENAME_EXCED_RANGE, as CreateDirectoryW and SHCreateDirectoryExW
// document it, also past MAX_PATH.
constexpr Limit kFolderLimit{kMaxFolderPath, ERROR_FILENAME_EXCED_RANGE, false, false};
// The current directory is kept with a trailing backslash within MAX_PATH;
// SetCurrentDirectoryW answers a longer one with ERROR_FILENAME_EXCED_RANGE,
// with the \\?\ prefix too (counted as written).
constexpr Limit kCurrentDirectoryLimit{kMaxPath, ERROR_FILENAME_EXCED_RANGE, true, true};

// A path split into where it starts and what follows.
struct SplitPath {
  std::string base;                 // the drive's host directory
  std::vector<std::wstring> parts;  // normalised components below it
  size_t fullLength = 0;            // length of the full Windows path
  bool endsWithSeparator = false;
  bool verbatim = false;            // given with the \\?\ prefix
};

// The file system walks the path from its start: a missing folder stops
// the walk before a name it cannot hold is reached.
bool WalkRefuses(const SplitPath& split, bool (*refused)(const std::wstring&), unsigned* error) {
  const auto& parts = split.parts;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (!refused(parts[i])) continue;
    *error = IsHostDirectory(Join(split.base, parts, i)) ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND;
    return true;
  }
  return false;
}

// "\\?\X:\..." as written: only a backslash separates, nothing is resolved
// or trimmed, and neither MAX_PATH nor the folder limit holds, only the
// 32,767 characters of the whole path. A trailing backslash still names a
// folder. Other forms after the prefix (\\?\UNC\..., \\?\Volume{...}\...,
// \\?\GLOBALROOT...) are not mapped: ERROR_BAD_PATHNAME.
bool SplitVerbatim(const std::wstring& p, SplitPath* out, unsigned* error, const Limit& limit, bool checkNames) {
  if (Utf16Length(p) + 1 > kMaxVerbatimPath) {
    *error = ERROR_FILENAME_EXCED_RANGE;
    return false;
  }
  const std::wstring rest = p.substr(kVerbatimPrefixLength);
  const bool hasDrive = rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\' &&
                        ((rest[0] >= L'A' && rest[0] <= L'Z') || (rest[0] >= L'a' && rest[0] <= L'z'));
  if (!hasDrive) {
    *error = ERROR_BAD_PATHNAME;
    return false;
  }
  if (!DriveDirectory(rest[0], &out->base)) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  out->verbatim = true;
  out->endsWithSeparator = rest.size() > 3 && rest.back() == L'\\';
  if (rest.size() > 3) {
    // Every name between backslashes, an empty one included.
    const std::wstring names = rest.substr(3, rest.size() - 3 - (out->endsWithSeparator ? 1 : 0));
    for (size_t i = 0;;) {
      const size_t j = names.find(L'\\', i);
      out->parts.push_back(names.substr(i, j == std::wstring::npos ? std::wstring::npos : j - i));
      if (j == std::wstring::npos) break;
      i = j + 1;
    }
  }
  out->fullLength = Utf16Length(p) + (limit.withSeparator && !out->endsWithSeparator ? 1 : 0);
  if (limit.holdsVerbatim && out->fullLength >= limit.size) {
    *error = limit.error;
    return false;
  }
  return !(checkNames && WalkRefuses(*out, IsVerbatimNameRefused, error));
}

// The host directory a path starts from and its components; with
// checkNames, the walk's answer to a name Windows refuses.
bool Split(const std::wstring& p, SplitPath* out, unsigned* error, const Limit& limit, bool checkNames = true) {
  if (p.empty()) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  if (IsVerbatimPath(p)) return SplitVerbatim(p, out, error, limit, checkNames);
  if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) {
    // UNC and device paths: not mapped.
    *error = ERROR_BAD_PATHNAME;
    return false;
  }
  // Made absolute first, so that ".." stops at the drive's root as it does
  // on Windows.
  const std::wstring full = OnItsDrive(p);
  if (full.empty() || !DriveDirectory(full[0], &out->base)) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  out->parts = Components(full.substr(2), true);
  out->endsWithSeparator = IsSeparator(p.back());
  out->fullLength = FullLength(out->parts, out->endsWithSeparator || limit.withSeparator);
  // The full path is measured before the file system sees a name.
  if (out->fullLength >= limit.size) {
    *error = limit.error;
    return false;
  }
  return !(checkNames && WalkRefuses(*out, HasForbiddenCharacter, error));
}

std::string HostOf(const std::string& base, const std::vector<std::wstring>& parts) {
  if (base.empty() && parts.empty()) return ".";
  return Join(base, parts, parts.size());
}

}  // namespace

bool IsVerbatimPath(const std::wstring& windowsPath) {
  return windowsPath.compare(0, kVerbatimPrefixLength, kVerbatimPrefix) == 0;
}

bool IsReservedDeviceName(const std::wstring& name) {
  // The part before the first dot, without the blanks that end it.
  std::wstring stem = name.substr(0, name.find(L'.'));
  const size_t keep = stem.find_last_not_of(L' ');
  stem.erase(keep == std::wstring::npos ? 0 : keep + 1);
  for (auto& c : stem) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL") return true;
  return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
         stem[3] >= L'1' && stem[3] <= L'9';
}

namespace {

// Split, with its error handed to a caller that may not want it.
bool SplitOrFail(const std::wstring& windowsPath, SplitPath* split, unsigned* error, const Limit& limit = kPathLimit,
                 bool checkNames = true) {
  unsigned code = 0;
  if (Split(windowsPath, split, &code, limit, checkNames)) return true;
  if (error) *error = code;
  return false;
}

bool Fail(unsigned* error, unsigned code) {
  if (error) *error = code;
  return false;
}

// A path that ends in a separator names a folder: an item there that is not
// one is refused as the file system refuses the name (ERROR_INVALID_NAME).
bool NamesFileAsFolder(const SplitPath& split, const std::string& host) {
  struct stat st;
  return split.endsWithSeparator && !split.parts.empty() && ::stat(ReachablePath(host).c_str(), &st) == 0 &&
         !S_ISDIR(st.st_mode);
}

}  // namespace

std::wstring FullWindowsPath(const std::wstring& p) {
  if (p.empty() || IsVerbatimPath(p)) return p;
  if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) {
    std::wstring full = p;
    for (wchar_t& c : full) {
      if (c == L'/') c = L'\\';
    }
    return full;
  }
  const std::wstring onDrive = OnItsDrive(p);
  if (onDrive.empty()) return onDrive;
  const std::wstring drive = onDrive.substr(0, 2);
  const std::vector<std::wstring> parts = Components(onDrive.substr(2), true);
  const bool endsWithSeparator = IsSeparator(p.back());
  if (!parts.empty() && !endsWithSeparator && IsReservedDeviceName(parts.back())) {
    std::wstring device = parts.back().substr(0, parts.back().find(L'.'));
    device.erase(device.find_last_not_of(L' ') + 1);
    return L"\\\\.\\" + device;
  }
  std::wstring full = drive + L"\\";
  for (size_t i = 0; i < parts.size(); ++i) full += (i ? L"\\" : L"") + parts[i];
  if (endsWithSeparator && !parts.empty()) full += L'\\';
  return full;
}

bool MapToHostPath(const std::wstring& windowsPath, std::string* hostPath, unsigned* error) {
  SplitPath split;
  if (!SplitOrFail(windowsPath, &split, error)) return false;
  std::string host = HostOf(split.base, split.parts);
  if (NamesFileAsFolder(split, host)) return Fail(error, ERROR_INVALID_NAME);
  *hostPath = std::move(host);
  return true;
}

namespace {

unsigned NewNameErrorOf(const SplitPath& split, NewName kind) {
  // Through the \\?\ prefix a device name is an ordinary name; the other
  // names were checked along the walk.
  return split.verbatim ? 0 : NewNameError(split.parts.back(), kind);
}

}  // namespace

unsigned NewNameError(const std::wstring& name, NewName kind) {
  if (HasForbiddenCharacter(name)) return ERROR_INVALID_NAME;
  if (IsReservedDeviceName(name)) return kind == NewName::Folder ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
  return 0;
}

bool MapNewPathToHost(const std::wstring& windowsPath, NewName kind, std::string* hostPath, unsigned* error) {
  SplitPath split;
  if (!SplitOrFail(windowsPath, &split, error, kind == NewName::Folder ? kFolderLimit : kPathLimit)) return false;
  if (!split.parts.empty()) {
    if (const unsigned code = NewNameErrorOf(split, kind)) return Fail(error, code);
  }
  std::string host = HostOf(split.base, split.parts);
  if (NamesFileAsFolder(split, host)) return Fail(error, ERROR_INVALID_NAME);
  // A new file's name may not end in a separator; an existing folder there
  // is for the caller to refuse as it refuses a folder. Missing, it is
  // CreateFileW's answer: ERROR_PATH_NOT_FOUND.
  if (kind == NewName::File && split.endsWithSeparator && !split.parts.empty() && !IsHostDirectory(host)) {
    return Fail(error, ERROR_PATH_NOT_FOUND);
  }
  *hostPath = std::move(host);
  return true;
}

bool MapRemovedPathToHost(const std::wstring& windowsPath, std::string* hostPath, unsigned* error) {
  SplitPath split;
  if (!SplitOrFail(windowsPath, &split, error)) return false;
  std::string host = HostOf(split.base, split.parts);
  if (split.parts.empty() || IsDriveRoot(host)) return Fail(error, ERROR_ACCESS_DENIED);
  if (NamesFileAsFolder(split, host)) return Fail(error, ERROR_INVALID_NAME);
  *hostPath = std::move(host);
  return true;
}

bool MapCurrentDirectoryToHost(const std::wstring& windowsPath, std::string* hostPath, unsigned* error) {
  SplitPath split;
  if (!SplitOrFail(windowsPath, &split, error, kCurrentDirectoryLimit)) return false;
  std::string host = HostOf(split.base, split.parts);
  if (NamesFileAsFolder(split, host)) return Fail(error, ERROR_INVALID_NAME);
  *hostPath = std::move(host);
  return true;
}

bool MapPathSteps(const std::wstring& windowsPath, std::vector<PathStep>* steps, unsigned* error) {
  if (IsVerbatimPath(windowsPath)) return Fail(error, ERROR_BAD_PATHNAME);
  SplitPath split;
  if (!SplitOrFail(windowsPath, &split, error, kFolderLimit, false)) return false;
  steps->clear();
  for (size_t i = 0; i < split.parts.size(); ++i) {
    steps->push_back(PathStep{Join(split.base, split.parts, i + 1), split.parts[i]});
  }
  return true;
}

bool IsDriveRoot(const std::string& hostPath) {
  const std::wstring windows = WindowsPathOfHost(hostPath);
  return windows.size() == 3;
}

std::string HostPath(const std::wstring& windowsPath) {
  std::string host;
  return MapToHostPath(windowsPath, &host) ? host : std::string();
}

std::wstring WindowsPathOfHost(const std::string& hostPath) {
  const std::string root = MachineRoot() + "/drive_";
  std::string rest = hostPath;
  std::wstring prefix = L"Z:";
  if (hostPath.compare(0, root.size(), root) == 0 && hostPath.size() > root.size() &&
      (hostPath.size() == root.size() + 1 || hostPath[root.size() + 1] == '/')) {
    prefix = std::wstring(1, static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(hostPath[root.size()])))) + L":";
    rest = hostPath.substr(root.size() + 1);
  }
  std::wstring tail = WideFromHostUtf8(rest);
  for (auto& c : tail) {
    if (c == L'/') c = L'\\';
  }
  if (tail.empty() || tail[0] != L'\\') tail.insert(tail.begin(), L'\\');
  return prefix + tail;
}

}  // namespace win32
