/*
 * Maps Windows paths onto host paths and back. A drive letter selects a directory below the
 * machine root (Z: is the host root). Components splits the rest on either separator and resolves
 * it lexically, and Join appends the parts; a path without a drive or root becomes a relative host
 * path. WindowsPathOfHost reverses the drive mapping by matching the prefix <root>/drive_.
 */
#include "path_map.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <vector>

#include "host_text.h"
#include "machine.h"
#include "win32_error.h"

namespace win32 {

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Splits the text after a drive or root into components, dropping "." and
// resolving ".." against what came before (never above the root).
std::vector<std::string> Components(const std::wstring& rest, bool rooted) {
  std::vector<std::string> parts;
  size_t i = 0;
  // The loop runs to i == size so the last segment is handled too. Example: rooted "\a\.\b\..\c"
  // gives [a, c]; unrooted "..\x" keeps ".." as [.., x]; rooted "\..\x" gives [x].
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j])) ++j;
    std::wstring part = rest.substr(i, j - i);
    if (part == L"..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back("..");
      }
    } else if (!part.empty() && part != L".") {
      // Each component is converted to UTF-8 on its own.
      parts.push_back(HostUtf8(part));
    }
    i = j + 1;
  }
  return parts;
}

std::string Join(std::string base, const std::vector<std::string>& parts) {
  for (const auto& p : parts) {
    // No slash is added after a base ending in one, so Z:\etc maps to "/etc".
    if (!base.empty() && base.back() != '/') base += '/';
    base += p;
  }
  return base;
}

bool DriveDirectory(wchar_t letter, std::string* dir) {
  const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  // Z needs no check; any other letter needs an existing directory.
  if (drive == 'z') {
    *dir = "/";
    return true;
  }
  std::string path = MachinePath(std::string("drive_") + drive);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *dir = path;
    return true;
  }
  // Only C is created. MachinePath has already created the root, so a single mkdir is enough.
  if (drive == 'c' && ::mkdir(path.c_str(), 0755) == 0) {
    *dir = path;
    return true;
  }
  return false;
}

}  // namespace

bool MapToHostPath(const std::wstring& windowsPath, std::string* hostPath, unsigned* error) {
  auto fail = [&](unsigned code) {
    if (error) *error = code;
    return false;
  };
  const std::wstring& p = windowsPath;
  if (p.empty()) return fail(ERROR_PATH_NOT_FOUND);
  // Paths starting with two separators (UNC) are rejected.
  if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) return fail(ERROR_BAD_PATHNAME);

  // The rest is treated as rooted, so a drive-relative form such as C:foo maps like C:\foo.
  const bool hasDrive = p.size() >= 2 && p[1] == L':' && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z'));
  if (hasDrive) {
    std::string dir;
    if (!DriveDirectory(p[0], &dir)) return fail(ERROR_PATH_NOT_FOUND);
    *hostPath = Join(dir, Components(p.substr(2), true));
    return true;
  }
  if (IsSeparator(p[0])) {
    // Rooted without a drive: the system drive.
    std::string dir;
    if (!DriveDirectory(L'C', &dir)) return fail(ERROR_PATH_NOT_FOUND);
    *hostPath = Join(dir, Components(p, true));
    return true;
  }
  std::vector<std::string> parts = Components(p, false);
  *hostPath = parts.empty() ? std::string(".") : Join("", parts);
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
  // Needs the prefix, a letter after it, and then the end or a '/'. Example with root "/r":
  // "/r/drive_d/x" gives "D:\x", while "/r/drive_cx" gives "Z:\r\drive_cx".
  if (hostPath.compare(0, root.size(), root) == 0 && hostPath.size() > root.size() &&
      (hostPath.size() == root.size() + 1 || hostPath[root.size() + 1] == '/')) {
    prefix = std::wstring(1, static_cast<wchar_t>(std::toupper(static_cast<unsigned char>(hostPath[root.size()])))) + L":";
    rest = hostPath.substr(root.size() + 1);
  }
  std::wstring tail = WideFromHostUtf8(rest);
  for (auto& c : tail) {
    if (c == L'/') c = L'\\';
  }
  // Guarantees a backslash after the drive, so "<root>/drive_c" gives "C:\".
  if (tail.empty() || tail[0] != L'\\') tail.insert(tail.begin(), L'\\');
  return prefix + tail;
}

}  // namespace win32
