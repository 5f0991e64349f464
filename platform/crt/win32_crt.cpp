#include "win32_crt.h"

#include <errno.h>
#include <sys/stat.h>

#include <string>

#include "file_in_use.h"
#include "win32_error.h"
#include "win32_files_internal.h"
#include "reachable_path.h"

FILE* _wfopen(const wchar_t* path, const wchar_t* mode) {
  if (!path || !mode || !*mode) {
    errno = EINVAL;
    return nullptr;
  }
  std::string hostMode;
  for (const wchar_t* c = mode; *c; c++) {
    if (*c > 0x7F) {
      errno = EINVAL;
      return nullptr;
    }
    hostMode += static_cast<char>(*c);
  }
  hostMode += 'e';  // close on exec: the runtime's streams are not inherited

  // "w" and "a" create the file when it is missing.
  const bool creates = hostMode.find_first_of("wa") != std::string::npos;
  std::string host;
  if (!(creates ? win32::MapNewFilePath(path, win32::NewName::File, &host) : win32::MapFilePath(path, &host))) {
    // The runtime's errno for a name Windows refuses is EINVAL.
    errno = GetLastError() == ERROR_INVALID_NAME ? EINVAL : ENOENT;
    return nullptr;
  }
  // Read-only holds for every writer, root included, as on Windows; nor is
  // a running program or a loaded library written.
  const bool writes = hostMode.find_first_of("wa+") != std::string::npos;
  struct stat st;
  const win32::ReachablePath at(host);
  if (writes && ::stat(at.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      (!(st.st_mode & S_IWUSR) || win32::FileInUse(host))) {
    errno = EACCES;
    return nullptr;
  }
  return std::fopen(at.c_str(), hostMode.c_str());
}
