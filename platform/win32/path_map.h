// Windows paths of the emulated machine and the host paths behind them.
//   C:\...  -> <root>/drive_c/...  (created on first use)
//   X:\...  -> <root>/drive_x/...  when that directory exists
//   Z:\...  -> /...                 (the host's own files)
// Backslash and slash both separate; "." and ".." are resolved the Windows
// way, lexically, and never climb above the drive's root. Names are
// case-sensitive here; drive letters are not.
#pragma once

#include <string>

namespace win32 {

// Host path of a Windows path. False (with the Win32 error number in *error)
// when the drive does not exist or the path is not one we can map (UNC, empty).
// A relative path stays relative to the process's current directory.
bool MapToHostPath(const std::wstring& windowsPath, std::string* hostPath, unsigned* error = nullptr);

// Convenience: the host path, or an empty string when the path cannot be mapped.
std::string HostPath(const std::wstring& windowsPath);

// Windows path of an absolute host path: below <root>/drive_x it is X:\...,
// anything else is Z:\... .
std::wstring WindowsPathOfHost(const std::string& hostPath);

}  // namespace win32
