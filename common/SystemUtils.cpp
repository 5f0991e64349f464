#include "SystemUtils.h"

#include <shlobj.h>
#include <tlhelp32.h>
#include <iphlpapi.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "FileHelpers.h"
#include "StringConvert.h"

namespace {

// Bounds of KillProcessByName's wait for an ended process: 50 ms steps, at
// most 5 s after a termination that succeeded, a single step after one that
// failed (the process may well keep running).
const DWORD kKillWaitStepMs = 50;
const int kKillWaitSteps = 100;

const wchar_t kPersistedKey[] =
    L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted";

const ULONG kFirstAdapterBufferSize = 648;

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

}  // namespace

std::wstring GetShellFolderPath(int csidl) {
  wchar_t path[MAX_PATH] = {0};
  if (FAILED(SHGetFolderPathW(NULL, csidl, NULL, SHGFP_TYPE_CURRENT, path))) return std::wstring();
  return path;
}

std::wstring GetTempDir() {
  static std::wstring cache;  // filled by the first call that gets an answer
  if (cache.empty()) {
    const DWORD needed = GetTempPathW(0, NULL);
    if (needed > 0) {
      std::vector<wchar_t> buffer(needed + 1, L'\0');
      if (GetTempPathW(needed, buffer.data()) != 0) {
        std::wstring dir(buffer.data());
        if (!dir.empty()) dir = AddBackslash(dir);
        cache = dir;
      }
    }
  }
  return cache;
}

std::wstring GetModuleDir() {
  wchar_t path[MAX_PATH] = {0};
  GetModuleFileNameW(NULL, path, MAX_PATH);
  return GetParentDir(path);
}

unsigned long long GetDiskFreeBytes(const std::wstring& path) {
  if (path.empty()) return 0;
  const std::wstring root = path.substr(0, 1) + L":\\";
  ULARGE_INTEGER available;
  available.QuadPart = 0;
  if (!GetDiskFreeSpaceExW(root.c_str(), &available, NULL, NULL)) return 0;
  return available.QuadPart;
}

bool IsFileInUse(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;  // a missing file is not in use
  FindClose(search);

  // Clear read-only and the like, so that the open below tests sharing only.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);

  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, NULL);
  if (file == INVALID_HANDLE_VALUE) return true;
  CloseHandle(file);
  return false;
}

bool CreateShortcut(const std::wstring& target, const std::wstring& linkPath, const std::wstring& iconPath,
                    const std::wstring& arguments, const std::wstring& workingDirectory,
                    const std::wstring& description) {
  const std::wstring folder = GetParentDir(linkPath);
  if (!DirectoryExists(folder)) {
    try {
      CreateDirectories(folder);
    } catch (...) {
      // The check below reports the missing folder.
    }
  }
  if (!DirectoryExists(folder)) return false;

  if (FAILED(CoInitialize(NULL))) return false;
  IShellLinkW* link = NULL;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, NULL, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    CoUninitialize();
    return false;
  }
  link->SetWorkingDirectory(workingDirectory.c_str());
  link->SetPath(target.c_str());
  link->SetDescription(description.c_str());
  link->SetArguments(arguments.c_str());
  link->SetIconLocation(iconPath.c_str(), 0);

  IPersistFile* file = NULL;
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    link->Release();
    CoUninitialize();
    return false;
  }
  // A link that could not be written is no shortcut: report it.
  const HRESULT saved = file->Save(linkPath.c_str(), TRUE);
  file->Release();
  link->Release();
  CoUninitialize();
  return SUCCEEDED(saved);
}

int KillProcessByName(const std::wstring& exeName) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  HandleCloser snapshotCloser(&snapshot);

  const std::wstring wanted = ToLower(exeName);
  int result = 0;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    const std::wstring exe(entry.szExeFile);
    if (ToLower(GetFileName(exe)) != wanted && ToLower(exe) != wanted) continue;

    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID);
    result = TerminateProcess(process, 0);
    const int steps = result ? kKillWaitSteps : 1;
    for (int i = 0; i < steps && WaitForSingleObject(process, kKillWaitStepMs) == WAIT_TIMEOUT; ++i) {
    }
    CloseHandle(process);
  }
  return result;
}

bool SetCompatibilityPersisted() {
  HKEY key = NULL;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kPersistedKey, 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  wchar_t program[MAX_PATH] = {0};
  GetModuleFileNameW(NULL, program, MAX_PATH);
  const DWORD mark = 1;
  const LSTATUS status =
      RegSetValueExW(key, program, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&mark), sizeof(mark));
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool GetMacAddress(std::wstring& out) {
  ULONG size = kFirstAdapterBufferSize;
  std::unique_ptr<void, FreeDeleter> buffer(std::malloc(size));
  if (!buffer) return false;
  if (GetAdaptersInfo(static_cast<PIP_ADAPTER_INFO>(buffer.get()), &size) == ERROR_BUFFER_OVERFLOW) {
    buffer.reset(std::malloc(size));
    if (!buffer) return false;
  }
  if (GetAdaptersInfo(static_cast<PIP_ADAPTER_INFO>(buffer.get()), &size) != ERROR_SUCCESS) return false;

  for (PIP_ADAPTER_INFO a = static_cast<PIP_ADAPTER_INFO>(buffer.get()); a; a = a->Next) {
    if (a->Type != MIB_IF_TYPE_ETHERNET || a->AddressLength != 6) continue;
    wchar_t text[18];
    swprintf(text, 18, L"%02X-%02X-%02X-%02X-%02X-%02X", a->Address[0], a->Address[1], a->Address[2],
             a->Address[3], a->Address[4], a->Address[5]);
    out = text;
    return true;
  }
  return false;
}
