// Windows paths of the emulated machine and the host paths behind them.
//   C:\...  -> <root>/drive_c/...  (created on first use)
//   X:\...  -> <root>/drive_x/...  when that directory exists
//   Z:\...  -> /...                 (the host's own files)
// Backslash and slash both separate; "." and ".." are resolved the Windows
// way, lexically, and never climb above the drive's root. A path rooted
// without a drive ("\a\b") is on the current directory's drive; a relative
// path is made absolute against the current directory, and so is a
// drive-relative one ("C:x") on the current directory's drive (on another
// drive it lies in that drive's root). UNC paths are not
// mapped (ERROR_BAD_PATHNAME). Names are case-sensitive here; drive letters
// are not.
//
// "\\?\X:\..." reaches the file system as written, as Windows hands it on:
// - only a backslash separates; "." and ".." are not resolved and trailing
//   dots and blanks are kept, so "/", ".", ".." and an empty name are names
//   the file system refuses (ERROR_INVALID_NAME), as is a name longer than
//   255 characters; < > : " | ? * and control characters are refused as in
//   any path; reserved device names are ordinary names;
// - neither MAX_PATH nor the folder limit holds: the whole path, prefix and
//   NUL counted, is at most 32,767 characters, longer is
//   ERROR_FILENAME_EXCED_RANGE;
// - the drive rules are those of an ordinary path, and a trailing backslash
//   still names a folder;
// - any other form after the prefix (\\?\UNC\..., \\?\Volume{...}\...,
//   \\?\GLOBALROOT...) is not mapped: ERROR_BAD_PATHNAME.
// A host path past the host's PATH_MAX is reached as reachable_path.h says.
// The host's own name limit still holds below it: a name is at most 255
// bytes in UTF-8, fewer characters than Windows allows when they are not
// ASCII (ERROR_FILENAME_EXCED_RANGE from the host).
//
// Windows' rules for paths hold for every other path mapped, as Win32 path
// normalisation and the file system apply them:
// - the full path (after the current directory and the normalisation below)
//   is at most MAX_PATH - 1 (259) characters, a folder to be created at most
//   247: longer is ERROR_PATH_NOT_FOUND, for a new folder
//   ERROR_FILENAME_EXCED_RANGE;
// - the last component loses its trailing dots and blanks ("dir. " names
//   "dir") unless a separator follows it; a component before a separator
//   loses one trailing dot ("dir.\x" is "dir\x") and keeps its blanks
//   ("dir \x" is inside "dir "), exactly as Win32 normalisation trims; a
//   name of three or more dots is a name before a separator and nothing
//   (the folder above) at the end;
// - a path that ends in a separator names a folder: a file there is
//   ERROR_INVALID_NAME, and a new file cannot be created under such a path;
// - a component holding < > : " | ? * or a control character is refused
//   with ERROR_INVALID_NAME; when a folder before it is missing, the walk
//   stops there first and the answer is ERROR_PATH_NOT_FOUND.
// A name to be created may not be a reserved device name (see MapNewPathToHost).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace win32 {

// MAX_PATH, counting the terminating NUL, and the longest folder path
// CreateDirectoryW creates plus one.
constexpr size_t kMaxPath = 260;
constexpr size_t kMaxFolderPath = 248;

// Host path of a Windows path. False (with the Win32 error number in *error)
// when the drive does not exist, the path breaks the rules above or is not
// one we can map (UNC, empty).
bool MapToHostPath(const std::wstring& windowsPath, std::string* hostPath, unsigned* error = nullptr);

// What a path names when its last component is to be created.
enum class NewName { File, Folder };

// MapToHostPath for a path whose last component is about to be created:
// that name may also not be a reserved device name (CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9, in any case, with or without an extension). Windows
// would open the device instead; none is behind these names here, and the
// answer is what Windows gives for a missing device: ERROR_FILE_NOT_FOUND
// for a file, ERROR_PATH_NOT_FOUND for a folder. A new file's path that
// ends in a separator is refused unless a folder is there (for the caller
// to refuse as a folder): ERROR_PATH_NOT_FOUND, as CreateFileW answers. A
// new folder's full path is held to 247 characters.
bool MapNewPathToHost(const std::wstring& windowsPath, NewName kind, std::string* hostPath, unsigned* error = nullptr);

// MapToHostPath for a path whose item is to be removed or renamed: a drive's
// root (also reached through Z:) is neither, ERROR_ACCESS_DENIED as Windows
// answers RemoveDirectoryW and MoveFileExW for one.
bool MapRemovedPathToHost(const std::wstring& windowsPath, std::string* hostPath, unsigned* error = nullptr);

// MapToHostPath for a new current directory: Windows keeps it with a
// trailing backslash within MAX_PATH, so with that backslash it is at most
// 259 characters; longer is ERROR_FILENAME_EXCED_RANGE.
bool MapCurrentDirectoryToHost(const std::wstring& windowsPath, std::string* hostPath, unsigned* error = nullptr);

// Does the path start with the \\?\ prefix?
bool IsVerbatimPath(const std::wstring& windowsPath);

// Is the host path the directory behind a drive's root (X:\, or the host's /)?
bool IsDriveRoot(const std::string& hostPath);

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
// creates them in turn and checks each with NewNameError; held to the
// length of a folder to be created. A \\?\ path is not walked so
// (ERROR_BAD_PATHNAME): the shell's folder creation keeps MAX_PATH.
bool MapPathSteps(const std::wstring& windowsPath, std::vector<PathStep>* steps, unsigned* error = nullptr);

// The full Windows path GetFullPathNameW gives for a path: made absolute
// against the current directory (a drive-relative "C:x" against C:'s root
// when C: is not the current drive), "/" turned into "\", "." and ".."
// resolved and the trailing dots and blanks trimmed as for any path mapped;
// a last component that is a reserved device name gives the device's path,
// "\\.\NAME" (the name before its extension). A \\?\ path, a UNC path and
// a device path come back as written ("/" turned into "\" in the latter
// two). Empty for an empty path.
std::wstring FullWindowsPath(const std::wstring& windowsPath);

// Convenience: the host path, or an empty string when the path cannot be mapped.
std::string HostPath(const std::wstring& windowsPath);

// Windows path of an absolute host path: below <root>/drive_x it is X:\...,
// anything else is Z:\... .
std::wstring WindowsPathOfHost(const std::string& hostPath);

}  // namespace win32
