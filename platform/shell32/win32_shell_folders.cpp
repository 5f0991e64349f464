#include "win32_shell_folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "path_map.h"
#include "win32_error.h"
#include "win32_files_internal.h"

namespace {

struct ShellFolder {
  int csidl;
  const wchar_t* path;
};

const ShellFolder kFolders[] = {
    {CSIDL_DESKTOP, L"C:\\Users\\User\\Desktop"},
    {CSIDL_DESKTOPDIRECTORY, L"C:\\Users\\User\\Desktop"},
    {CSIDL_PERSONAL, L"C:\\Users\\User\\Documents"},
    {CSIDL_PROFILE, L"C:\\Users\\User"},
    {CSIDL_APPDATA, L"C:\\Users\\User\\AppData\\Roaming"},
    {CSIDL_LOCAL_APPDATA, L"C:\\Users\\User\\AppData\\Local"},
    {CSIDL_STARTMENU, L"C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu"},
    {CSIDL_PROGRAMS, L"C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"},
    {CSIDL_STARTUP, L"C:\\Users\\User\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {CSIDL_COMMON_DESKTOPDIRECTORY, L"C:\\Users\\Public\\Desktop"},
    {CSIDL_COMMON_DOCUMENTS, L"C:\\Users\\Public\\Documents"},
    {CSIDL_COMMON_APPDATA, L"C:\\ProgramData"},
    {CSIDL_COMMON_STARTMENU, L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu"},
    {CSIDL_COMMON_PROGRAMS, L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"},
    {CSIDL_COMMON_STARTUP, L"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Startup"},
    {CSIDL_WINDOWS, L"C:\\Windows"},
    {CSIDL_SYSTEM, L"C:\\Windows\\System32"},
    {CSIDL_SYSTEMX86, L"C:\\Windows\\System32"},
    {CSIDL_PROGRAM_FILES, L"C:\\Program Files (x86)"},
    {CSIDL_PROGRAM_FILESX86, L"C:\\Program Files (x86)"},
    {CSIDL_PROGRAM_FILES_COMMON, L"C:\\Program Files (x86)\\Common Files"},
    {CSIDL_PROGRAM_FILES_COMMONX86, L"C:\\Program Files (x86)\\Common Files"},
};

}  // namespace

HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  const int folder = csidl & ~CSIDL_FLAG_MASK;
  for (const ShellFolder& f : kFolders) {
    if (f.csidl != folder) continue;
    std::string host;
    unsigned error = 0;
    if (!win32::MapToHostPath(f.path, &host, &error)) return HRESULT_FROM_WIN32(error);
    if (int err = win32::MakeHostDirectories(host)) {
      return HRESULT_FROM_WIN32(err == EACCES || err == EPERM ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
    }
    std::wcsncpy(path, f.path, MAX_PATH - 1);
    path[MAX_PATH - 1] = L'\0';
    return S_OK;
  }
  path[0] = L'\0';
  return E_INVALIDARG;
}
