// Places: the temp folder, the program's own path, free disk space and the
// current directory.
#include <errno.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cwchar>
#include <vector>

#include "host_text.h"
#include "machine.h"
#include "path_map.h"
#include "win32_error.h"
#include "win32_files.h"
#include "win32_files_internal.h"
#include "win32_library.h"
#include "reachable_path.h"

namespace {

const wchar_t kTempPath[] = L"C:\\Users\\User\\AppData\\Local\\Temp\\";

// Copies text with its terminator when it fits: the length without the
// terminator; otherwise the size needed with it.
DWORD CopyOut(const std::wstring& text, DWORD bufferLength, LPWSTR buffer) {
  if (!buffer || bufferLength < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
  std::wmemcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

std::string ProgramHostPath() {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

}  // namespace

namespace win32 {

int MakeHostDirectories(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (int err = MakeHostDirectories(path.substr(0, slash))) return err;
  }
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return errno;
  return 0;
}

}  // namespace win32

DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  std::string host;
  if (win32::MapToHostPath(kTempPath, &host)) win32::MakeHostDirectories(host);
  return CopyOut(kTempPath, bufferLength, buffer);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  if (module != nullptr && module != GetModuleHandleW(nullptr)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::string host = ProgramHostPath();
  if (host.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  const std::wstring path = win32::WindowsPathOfHost(host);
  if (size == 0 || !fileName) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (path.size() >= size) {
    // Truncated: size - 1 characters and a terminator; the result is size.
    std::wmemcpy(fileName, path.c_str(), size - 1);
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::wmemcpy(fileName, path.c_str(), path.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(path.size());
}

BOOL GetDiskFreeSpaceExW(LPCWSTR directoryName, PULARGE_INTEGER freeToCaller, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFree) {
  std::wstring directory = directoryName ? directoryName : L"";
  if (directory.empty()) {
    std::vector<wchar_t> current(4096);
    if (GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data()) == 0) return FALSE;
    directory = current.data();
  }
  std::string host;
  if (!win32::MapFilePath(directory.c_str(), &host)) return FALSE;
  struct stat st;
  if (::stat(win32::ReachablePath(host).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  struct statvfs fs;
  if (::statvfs(win32::ReachablePath(host).c_str(), &fs) != 0) {
    SetLastError(win32::FileErrorFromErrno(errno, host));
    return FALSE;
  }
  uint64_t total = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize;
  uint64_t available = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
  uint64_t free = static_cast<uint64_t>(fs.f_bfree) * fs.f_frsize;

  wchar_t letter = directory.size() >= 2 && directory[1] == L':' ? directory[0] : L'C';
  if (letter >= L'a' && letter <= L'z') letter = static_cast<wchar_t>(letter - 32);
  const auto settings = win32::CurrentMachineSettings();
  const auto listed = settings.diskFree.find(static_cast<char>(letter));
  if (listed != settings.diskFree.end()) {
    available = free = listed->second;
    if (total < free) total = free;
  }
  if (freeToCaller) freeToCaller->QuadPart = available;
  if (totalBytes) totalBytes->QuadPart = total;
  if (totalFree) totalFree->QuadPart = free;
  return TRUE;
}

DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
  std::vector<char> cwd(4096);
  if (!::getcwd(cwd.data(), cwd.size())) {
    SetLastError(win32::FileErrorFromErrno(errno, ""));
    return 0;
  }
  std::wstring path = win32::WindowsPathOfHost(cwd.data());
  if (path.size() > 3 && path.back() == L'\\') path.pop_back();
  return CopyOut(path, bufferLength, buffer);
}

DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart) {
  if (filePart) *filePart = nullptr;
  const std::wstring full = win32::FullWindowsPath(fileName ? fileName : L"");
  if (full.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  const DWORD length = CopyOut(full, bufferLength, buffer);
  if (length == full.size() && filePart && full.back() != L'\\') *filePart = buffer + full.rfind(L'\\') + 1;
  return length;
}

BOOL SetCurrentDirectoryW(LPCWSTR pathName) {
  std::string host;
  unsigned error = ERROR_PATH_NOT_FOUND;
  if (!pathName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!win32::MapCurrentDirectoryToHost(pathName, &host, &error)) {
    SetLastError(error);
    return FALSE;
  }
  if (::chdir(host.c_str()) != 0) {
    SetLastError(win32::FileErrorFromErrno(errno, host));
    return FALSE;
  }
  return TRUE;
}
