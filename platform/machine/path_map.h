// Windows paths of the emulated machine and the host paths behind them.
//   C:\...  -> <root>/drive_c/...  (created on first use)
//   X:\...  -> <root>/drive_x/...  when that directory exists
//   Z:\...  -> /...                 (the host's own files)
// Backslash and slash both separate; "." and ".." are resolved the Windows
// way, lexically, and never climb above the drive's root. Names are
// case-sensitive here; drive letters are not.
//
// Windows' rules for names hold for every path mapped, as Win32 path
// normalisation and the file system apply them:
// - the last component loses its trailing dots and blanks ("dir. " names
//   "dir") unless a separator follows it; a component before a separator
//   loses one trailing dot ("dir.\x" is "dir\x"; a run of dots alone stays);
// - a component holding < > : " | ? * or a control character is refused
//   with ERROR_INVALID_NAME; when a folder before it is missing, the walk
//   stops there first and the answer is ERROR_PATH_NOT_FOUND.
// A name to be created may not be a reserved device name (see MapNewPathToHost).
#pragma once

#include <string>
#include <vector>

namespace win32 {

// Host path of a Windows path. False (with the Win32 error number in *error)
// when the drive does not exist, a name breaks the rules above or the path
// is not one we can map (UNC, empty). A relative path stays relative to the
// process's current directory.
bool MapToHostPath(const std::wstring& windowsPath, std::string* hostPath, unsigned* error = nullptr);

// What a path names when its last component is to be created.
enum class NewName { File, Folder };

// MapToHostPath for a path whose last component is about to be created:
// that name may also not be a reserved device name (CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9, in any case, with or without an extension). Windows
// would open the device instead; none is behind these names here, and the
// answer is what Windows gives for a missing device: ERROR_FILE_NOT_FOUND
// for a file, ERROR_PATH_NOT_FOUND for a folder.
bool MapNewPathToHost(const std::wstring& windowsPath, NewName kind, std::string* hostPath, unsigned* error = nullptr);

// Is the name (one component) a reserved device name?
bool IsReservedDeviceName(const std::wstring& name);

// The Win32 error for creating a file or folder of that name (one
// component, normalised), 0 when Windows lets it be created.
unsigned NewNameError(const std::wstring& name, NewName kind);

// One folder or file on the way along a path: its host path and its name.
struct PathStep {
  std::string host;
  std::wstring name;
};

// The steps of a path below its drive's root (or the current directory),
// normalised as above but with names left unchecked, for a caller that
// creates them in turn and checks each with NewNameError.
bool MapPathSteps(const std::wstring& windowsPath, std::vector<PathStep>* steps, unsigned* error = nullptr);

// Convenience: the host path, or an empty string when the path cannot be mapped.
std::string HostPath(const std::wstring& windowsPath);

// Windows path of an absolute host path: below <root>/drive_x it is X:\...,
// anything else is Z:\... .
std::wstring WindowsPathOfHost(const std::string& hostPath);

}  // namespace win32
