#include "path_map.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cwctype>
#include <vector>

#include "host_text.h"
#include "machine.h"
#include "win32_error.h"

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
  return ::stat(path.empty() ? "." : path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

// The host directory a path starts from and its components; with
// checkNames, the walk's answer to a name Windows refuses.
bool Split(const std::wstring& p, std::string* base, std::vector<std::wstring>* parts, unsigned* error,
           bool checkNames = true) {
  if (p.empty()) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) {
    *error = ERROR_BAD_PATHNAME;
    return false;
  }
  const bool hasDrive =
      p.size() >= 2 && p[1] == L':' && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z'));
  if (hasDrive || IsSeparator(p[0])) {
    // Rooted without a drive: the system drive.
    if (!DriveDirectory(hasDrive ? p[0] : L'C', base)) {
      *error = ERROR_PATH_NOT_FOUND;
      return false;
    }
    *parts = Components(hasDrive ? p.substr(2) : p, true);
  } else {
    // Relative: against the current directory, so ".." stops at its drive's
    // root as it does on Windows.
    std::vector<char> cwd(4096);
    if (!::getcwd(cwd.data(), cwd.size())) {
      *error = ERROR_PATH_NOT_FOUND;
      return false;
    }
    return Split(WindowsPathOfHost(cwd.data()) + L"\\" + p, base, parts, error, checkNames);
  }
  // The file system walks the path from its start: a missing folder stops
  // the walk before a name it cannot hold is reached.
  for (size_t i = 0; checkNames && i < parts->size(); ++i) {
    if (!HasForbiddenCharacter((*parts)[i])) continue;
    *error = IsHostDirectory(Join(*base, *parts, i)) ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND;
    return false;
  }
  return true;
}

std::string HostOf(const std::string& base, const std::vector<std::wstring>& parts) {
  if (base.empty() && parts.empty()) return ".";
  return Join(base, parts, parts.size());
}

}  // namespace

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
bool SplitOrFail(const std::wstring& windowsPath, std::string* base, std::vector<std::wstring>* parts,
                 unsigned* error, bool checkNames = true) {
  unsigned code = 0;
  if (Split(windowsPath, base, parts, &code, checkNames)) return true;
  if (error) *error = code;
  return false;
}

}  // namespace

bool MapToHostPath(const std::wstring& windowsPath, std::string* hostPath, unsigned* error) {
  std::string base;
  std::vector<std::wstring> parts;
  if (!SplitOrFail(windowsPath, &base, &parts, error)) return false;
  *hostPath = HostOf(base, parts);
  return true;
}

unsigned NewNameError(const std::wstring& name, NewName kind) {
  if (HasForbiddenCharacter(name)) return ERROR_INVALID_NAME;
  if (IsReservedDeviceName(name)) return kind == NewName::Folder ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
  return 0;
}

bool MapNewPathToHost(const std::wstring& windowsPath, NewName kind, std::string* hostPath, unsigned* error) {
  std::string base;
  std::vector<std::wstring> parts;
  if (!SplitOrFail(windowsPath, &base, &parts, error)) return false;
  if (!parts.empty()) {
    if (const unsigned code = NewNameError(parts.back(), kind)) {
      if (error) *error = code;
      return false;
    }
  }
  *hostPath = HostOf(base, parts);
  return true;
}

bool MapPathSteps(const std::wstring& windowsPath, std::vector<PathStep>* steps, unsigned* error) {
  std::string base;
  std::vector<std::wstring> parts;
  if (!SplitOrFail(windowsPath, &base, &parts, error, false)) return false;
  steps->clear();
  for (size_t i = 0; i < parts.size(); ++i) steps->push_back(PathStep{Join(base, parts, i + 1), parts[i]});
  return true;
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
