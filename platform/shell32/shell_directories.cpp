// Creating a folder and the missing folders above it.
#include <errno.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "path_map.h"
#include "win32_error.h"
#include "win32_files_internal.h"
#include "win32_stream.h"

namespace {

bool HostDirectoryExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsAbsoluteWindowsPath(const std::wstring& path) {
  return path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/') &&
         ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

}  // namespace

int SHCreateDirectoryExW(HWND window, LPCWSTR path, const SECURITY_ATTRIBUTES* security) {
  (void)window;
  (void)security;
  auto result = [](DWORD code) {
    SetLastError(code);
    return static_cast<int>(code);
  };
  if (path == nullptr || !IsAbsoluteWindowsPath(path)) return result(ERROR_BAD_PATHNAME);

  std::vector<win32::PathStep> steps;
  unsigned mapError = 0;
  if (!win32::MapPathSteps(path, &steps, &mapError)) return result(mapError);
  if (steps.empty()) return result(ERROR_ALREADY_EXISTS);  // the drive's root

  struct stat st;
  if (::stat(steps.back().host.c_str(), &st) == 0) {
    return result(S_ISDIR(st.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS);
  }

  // Each missing folder from the top down, under the names CreateDirectoryW
  // allows: a name Windows refuses stops the walk where it is met.
  for (size_t i = 0; i < steps.size(); ++i) {
    const std::string& folder = steps[i].host;
    if (HostDirectoryExists(folder)) continue;
    const unsigned refused = win32::NewNameError(steps[i].name, win32::NewName::Folder);
    if (refused != 0) return result(refused);
    if (::mkdir(folder.c_str(), 0777) != 0) {
      const int error = errno;
      if (error != EEXIST) return result(win32::FileErrorFromErrno(error, folder));
      if (!HostDirectoryExists(folder)) return result(i + 1 == steps.size() ? ERROR_FILE_EXISTS : ERROR_PATH_NOT_FOUND);
    }
  }
  return result(ERROR_SUCCESS);
}
