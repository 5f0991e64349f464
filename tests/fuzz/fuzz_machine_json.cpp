// machine.json: the settings and every call that reads them. A value of the
// wrong type or out of range is ignored, never fatal.
#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "machine.h"
#include <iphlpapi.h>
#include <shlobj.h>
#include <windows.h>
#include <wininet.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = fuzzsupport::MachineRoot() + "/machine.json";
  static long stamp = 1000000000;
  fuzzsupport::WriteHostFile(file, data, size);
  // The settings are re-read when the file's time or size changes: give each
  // input a time of its own.
  struct timespec times[2] = {{stamp, 0}, {stamp, 0}};
  ++stamp;
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);

  win32::CurrentMachineSettings();
  GetACP();
  const char text[] = "C:\\\xd6\xd0\xce\xc4\\caf\xe9.txt";
  wchar_t wide[64];
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 64);
  char narrow[256];
  WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof narrow, nullptr, nullptr);

  ULONG bytes = 0;
  if (GetAdaptersInfo(nullptr, &bytes) == ERROR_BUFFER_OVERFLOW) {
    std::vector<unsigned char> buffer(bytes);
    GetAdaptersInfo(reinterpret_cast<PIP_ADAPTER_INFO>(buffer.data()), &bytes);
  }
  ULARGE_INTEGER available, total, free;
  GetDiskFreeSpaceExW(L"C:\\", &available, &total, &free);
  DWORD flags = 0;
  InternetGetConnectedState(&flags, 0);
  GetSystemMetrics(SM_CXSCREEN);
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);

  wchar_t name[MAX_PATH];
  BROWSEINFOW info = {};
  info.pszDisplayName = name;
  if (PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info)) {
    wchar_t path[MAX_PATH];
    SHGetPathFromIDListW(chosen, path);
    CoTaskMemFree(chosen);
  }
  return 0;
}
