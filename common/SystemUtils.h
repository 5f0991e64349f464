// Questions to the machine and actions on it: shell folders, the temporary
// and program folders, free disk space, files held open, shortcuts, ending a
// running program, the compatibility mark of this program, the MAC address.
// Every function reports failure in its result (empty, 0 or false); none
// logs and none throws.
#pragma once

#include <windows.h>

#include <string>

// Closes, when the scope ends, the handle that the watched variable holds by
// then (CloseHandle; an invalid handle fails quietly).
class HandleCloser {
 public:
  explicit HandleCloser(HANDLE* handle) : handle_(handle) {}
  ~HandleCloser() { CloseHandle(*handle_); }
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;

 private:
  HANDLE* handle_;
};

// The shell folder of a CSIDL number, without a trailing backslash; empty
// when the machine has no such folder.
std::wstring GetShellFolderPath(int csidl);

// The temporary folder with a trailing backslash. Cached once known; empty
// (and asked again next time) while it cannot be had.
std::wstring GetTempDir();

// The running program's folder with a trailing backslash.
std::wstring GetModuleDir();

// Bytes free to the caller on the drive of path (its first character is
// taken as the drive letter); 0 for an empty path or on failure.
unsigned long long GetDiskFreeBytes(const std::wstring& path);

// True when the file exists and cannot be opened for reading and writing
// without sharing. Clears the file's attributes (read-only among them) first.
bool IsFileInUse(const std::wstring& path);

// Writes a shell link at linkPath (creating its folder chain) pointing to
// target. False when the folder cannot be had, COM fails, or the link
// cannot be saved.
bool CreateShortcut(const std::wstring& target, const std::wstring& linkPath, const std::wstring& iconPath,
                    const std::wstring& arguments, const std::wstring& workingDirectory,
                    const std::wstring& description);

// Ends every running process whose executable has this file name (case
// ignored). The result of the last termination; 0 when nothing matched.
int KillProcessByName(const std::wstring& exeName);

// Marks the running program in the compatibility assistant's "Persisted"
// key of HKEY_CURRENT_USER (the key is opened, never created).
bool SetCompatibilityPersisted();

// The address of the first Ethernet adapter with a 6-byte address, as
// "00-1A-2B-3C-4D-5E". False (out untouched) when there is none.
bool GetMacAddress(std::wstring& out);
