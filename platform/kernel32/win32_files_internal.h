// Shared inside the files unit (not part of the Win32 subset).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "kernel_object.h"
#include "path_map.h"
#include "win32_types.h"

namespace win32 {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochSecondsSince1601 = 11644473600LL;

FILETIME FileTimeFromUnix(int64_t seconds, long nanoseconds);
void UnixFromFileTime(const FILETIME& fileTime, int64_t* seconds, long* nanoseconds);

// The Win32 error number of an errno value from a file operation on hostPath
// (ENOENT tells a missing file from a missing folder by looking at the parent).
DWORD FileErrorFromErrno(int error, const std::string& hostPath);

// Does the Windows path end in a backslash or a slash?
bool EndsWithSeparator(LPCWSTR path);

// mkdir -p on the host; errno of the first failure that is not EEXIST.
int MakeHostDirectories(const std::string& path);

// Maps a Windows path, setting the last error on failure.
bool MapFilePath(LPCWSTR windowsPath, std::string* hostPath);
// Maps a path whose last name is to be created (no device name), setting
// the last error on failure.
bool MapNewFilePath(LPCWSTR windowsPath, NewName kind, std::string* hostPath);

// Maps a path whose item is to be removed or renamed (never a drive's
// root), setting the last error on failure.
bool MapRemovedFilePath(LPCWSTR windowsPath, std::string* hostPath);

// Attributes of a stat result: directory, read-only, archive. A file is
// read-only without its owner's write permission. A folder keeps its
// permissions (on Windows a read-only folder still takes new files) and
// carries the attribute as its sticky bit, which changes nothing for the
// folder's owner.
constexpr mode_t kReadOnlyFolderMark = S_ISVTX;
DWORD AttributesOfStat(const struct stat& st);

// FILE_ATTRIBUTE_REPARSE_POINT when the host path is a symbolic link (the
// way Windows marks links and junctions), else 0.
DWORD LinkAttributeOf(const std::string& hostPath);

// Access rights reduced to what share modes look at.
constexpr DWORD kAccessRead = 1, kAccessWrite = 2, kAccessDelete = 4;
DWORD ShareRelevantAccess(DWORD desiredAccess);

// Share modes of the open file handles, by file identity. Check() fails
// when an open with this access and share mode would conflict with a handle
// already open on the file; Add() checks and records one atomically and
// gives its ticket for Remove() (0 for an open without data access).
class ShareTable {
 public:
  static bool Check(dev_t device, ino_t inode, DWORD access, DWORD share);
  static bool Add(dev_t device, ino_t inode, DWORD access, DWORD share, uint64_t* ticket);
  static void Remove(uint64_t ticket);
};

// Is the file open in this process without FILE_SHARE_DELETE (or, for
// access, conflicting with an open for that access)?
bool SharingForbids(const std::string& hostPath, DWORD access, DWORD share);

// An open file or directory behind a HANDLE.
class FileObject : public KernelObject {
 public:
  FileObject(int fd, std::string hostPath, DWORD access, uint64_t shareTicket, bool deleteOnClose);
  ~FileObject() override;
  FileObject(const FileObject&) = delete;
  FileObject& operator=(const FileObject&) = delete;

  int fd() const { return fd_; }
  bool canRead() const { return (access_ & kAccessRead) != 0; }
  bool canWrite() const { return (access_ & kAccessWrite) != 0; }
  bool canWriteAttributes() const { return writeAttributes_; }
  void setWriteAttributes(bool allowed) { writeAttributes_ = allowed; }

 private:
  int fd_;
  std::string hostPath_;
  DWORD access_;
  uint64_t shareTicket_;
  bool deleteOnClose_;
  bool writeAttributes_ = false;
};

}  // namespace win32
