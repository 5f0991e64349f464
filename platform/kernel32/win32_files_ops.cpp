// Names in the file system: folders, deletion, copies, moves, attributes.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cwchar>
#include <vector>

#include "file_in_use.h"
#include "win32_error.h"
#include "win32_files.h"
#include "win32_files_internal.h"
#include "reachable_path.h"

namespace {

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL FailErrno(const std::string& host) { return Fail(win32::FileErrorFromErrno(errno, host)); }

// Closes a descriptor when the copy is done or abandoned.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Copies a regular file's bytes, mode and times. The target is written in
// place, as Windows does (a running program there fails with a sharing
// violation).
BOOL CopyRegularFile(const std::string& from, const std::string& to, const struct stat& source) {
  Descriptor in{::open(win32::ReachablePath(from).c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return FailErrno(from);
  Descriptor out{::open(win32::ReachablePath(to).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)};
  if (out.fd < 0) return FailErrno(to);
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = ::read(in.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailErrno(from);
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.fd, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return Fail(w < 0 ? win32::FileErrorFromErrno(errno, to) : ERROR_DISK_FULL);
      done += w;
    }
  }
  ::fchmod(out.fd, source.st_mode & 07777);
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  ::futimens(out.fd, times);
  return TRUE;
}

// MOVEFILE_WRITE_THROUGH: the move is on the disk before the call returns:
// the folder that now names the file, and, for a move made as a copy, the
// copied data (a rename leaves the data where it was, as on Windows).
void SyncMoved(const std::string& to, bool copied) {
  if (copied) {
    Descriptor file{::open(win32::ReachablePath(to).c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd >= 0) ::fsync(file.fd);
  }
  const size_t slash = to.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : to.substr(0, slash);
  Descriptor dir{::open(win32::ReachablePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd >= 0) ::fsync(dir.fd);
}

}  // namespace

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES) {
  std::string host;
  if (!win32::MapNewFilePath(pathName, win32::NewName::Folder, &host)) return FALSE;
  if (::mkdir(win32::ReachablePath(host).c_str(), 0755) != 0) return FailErrno(host);
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR pathName) {
  std::string host;
  if (!win32::MapRemovedFilePath(pathName, &host)) return FALSE;
  struct stat st;
  if (::lstat(win32::ReachablePath(host).c_str(), &st) != 0) return FailErrno(host);
  if (S_ISLNK(st.st_mode)) {
    // A link to a folder goes by itself; what it points at stays.
    struct stat target;
    const bool toFolder = ::stat(win32::ReachablePath(host).c_str(), &target) == 0 && S_ISDIR(target.st_mode);
    if (!toFolder) return Fail(ERROR_DIRECTORY);
    if (::unlink(win32::ReachablePath(host).c_str()) != 0) return FailErrno(host);
    return TRUE;
  }
  if (!S_ISDIR(st.st_mode)) return Fail(ERROR_DIRECTORY);
  // A read-only folder is not removed, as a read-only file is not deleted.
  if (st.st_mode & win32::kReadOnlyFolderMark) return Fail(ERROR_ACCESS_DENIED);
  if (win32::FolderInUse(host)) return Fail(ERROR_SHARING_VIOLATION);  // a process's current directory
  if (::rmdir(win32::ReachablePath(host).c_str()) != 0) return FailErrno(host);
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR fileName) {
  std::string host;
  if (!win32::MapFilePath(fileName, &host)) return FALSE;
  struct stat st;
  if (::lstat(win32::ReachablePath(host).c_str(), &st) != 0) return FailErrno(host);
  if (S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (win32::EndsWithSeparator(fileName)) return Fail(ERROR_INVALID_NAME);
  if (!S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR)) return Fail(ERROR_ACCESS_DENIED);  // read-only
  if (S_ISREG(st.st_mode) && win32::FileInUse(host)) return Fail(ERROR_ACCESS_DENIED);  // running or loaded
  if (win32::SharingForbids(host, win32::kAccessDelete, kShareAll)) return Fail(ERROR_SHARING_VIOLATION);
  if (::unlink(win32::ReachablePath(host).c_str()) != 0) return FailErrno(host);
  return TRUE;
}

BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists) {
  std::string from, to;
  if (!win32::MapFilePath(existingFileName, &from) || !win32::MapNewFilePath(newFileName, win32::NewName::File, &to)) {
    return FALSE;
  }
  struct stat source;
  if (::stat(win32::ReachablePath(from).c_str(), &source) != 0) return FailErrno(from);
  if (S_ISDIR(source.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  struct stat target;
  if (::stat(win32::ReachablePath(to).c_str(), &target) == 0) {
    if (failIfExists) return Fail(ERROR_FILE_EXISTS);
    if (S_ISDIR(target.st_mode) || !(target.st_mode & S_IWUSR)) return Fail(ERROR_ACCESS_DENIED);
    if (target.st_dev == source.st_dev && target.st_ino == source.st_ino) return Fail(ERROR_SHARING_VIOLATION);
    if (S_ISREG(target.st_mode) && win32::FileInUse(to)) return Fail(ERROR_SHARING_VIOLATION);  // running or loaded
    if (win32::SharingForbids(to, win32::kAccessWrite, kShareAll)) return Fail(ERROR_SHARING_VIOLATION);
  }
  if (win32::SharingForbids(from, win32::kAccessRead, kShareAll)) return Fail(ERROR_SHARING_VIOLATION);
  return CopyRegularFile(from, to, source);
}

BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags) {
  if (!newFileName && (flags & MOVEFILE_DELAY_UNTIL_REBOOT)) return TRUE;  // no reboot here: nothing to record
  std::string from, to;
  if (!win32::MapRemovedFilePath(existingFileName, &from) ||
      !win32::MapNewFilePath(newFileName, win32::NewName::File, &to)) {
    return FALSE;
  }
  struct stat source;
  if (::lstat(win32::ReachablePath(from).c_str(), &source) != 0) return FailErrno(from);
  if (win32::SharingForbids(from, win32::kAccessDelete, kShareAll)) return Fail(ERROR_SHARING_VIOLATION);

  struct stat target;
  const bool targetExists = ::lstat(win32::ReachablePath(to).c_str(), &target) == 0;
  if (targetExists && !(target.st_dev == source.st_dev && target.st_ino == source.st_ino)) {
    if (!(flags & MOVEFILE_REPLACE_EXISTING)) return Fail(ERROR_ALREADY_EXISTS);
    if (S_ISDIR(target.st_mode) || S_ISDIR(source.st_mode) || !(target.st_mode & S_IWUSR)) {
      return Fail(ERROR_ACCESS_DENIED);
    }
    if (win32::SharingForbids(to, win32::kAccessDelete, kShareAll)) return Fail(ERROR_SHARING_VIOLATION);
    // A running program or loaded library is not replaced (renaming it away is allowed).
    if (S_ISREG(target.st_mode) && win32::FileInUse(to)) return Fail(ERROR_ACCESS_DENIED);
  }

  const unsigned noReplace = (flags & MOVEFILE_REPLACE_EXISTING) ? 0 : RENAME_NOREPLACE;
  int rc;
  {
    const win32::ReachablePath source(from), target(to);
    rc = ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), noReplace);
    if (rc != 0 && errno == EINVAL && noReplace) {
      rc = ::rename(source.c_str(), target.c_str());  // file system without RENAME_NOREPLACE; checked above
    }
  }
  if (rc == 0) {
    if (flags & MOVEFILE_WRITE_THROUGH) SyncMoved(to, false);
    return TRUE;
  }
  if (errno != EXDEV) return Fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : win32::FileErrorFromErrno(errno, from));

  // Another file system: files may be copied and the original removed.
  if (!(flags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(source.st_mode)) return Fail(ERROR_NOT_SAME_DEVICE);
  if (win32::FileInUse(from)) return Fail(ERROR_ACCESS_DENIED);  // the original could not be deleted
  if (!CopyRegularFile(from, to, source)) return FALSE;
  if (flags & MOVEFILE_WRITE_THROUGH) SyncMoved(to, true);
  if (::unlink(win32::ReachablePath(from).c_str()) != 0) return FailErrno(from);
  return TRUE;
}

BOOL MoveFileW(LPCWSTR existingFileName, LPCWSTR newFileName) {
  return MoveFileExW(existingFileName, newFileName, MOVEFILE_COPY_ALLOWED);
}

DWORD GetFileAttributesW(LPCWSTR fileName) {
  std::string host;
  if (!win32::MapFilePath(fileName, &host)) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  const win32::ReachablePath at(host);
  if (::stat(at.c_str(), &st) != 0 && ::lstat(at.c_str(), &st) != 0) {
    SetLastError(win32::FileErrorFromErrno(errno, host));
    return INVALID_FILE_ATTRIBUTES;
  }
  if (win32::EndsWithSeparator(fileName) && !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_FILE_ATTRIBUTES;
  }
  return win32::AttributesOfStat(st) | win32::LinkAttributeOf(host);
}

BOOL SetFileAttributesW(LPCWSTR fileName, DWORD attributes) {
  std::string host;
  if (!win32::MapFilePath(fileName, &host)) return FALSE;
  struct stat st;
  if (::stat(win32::ReachablePath(host).c_str(), &st) != 0) return FailErrno(host);
  const bool directory = S_ISDIR(st.st_mode);
  mode_t mode = st.st_mode & 07777;
  // The mode of a link item is not applied: the item arrives as a plain file.
  const mode_t carried = static_cast<mode_t>(attributes >> 16);
  const bool unixMode = (attributes & FILE_ATTRIBUTE_UNIX_EXTENSION) && carried != 0 &&
                        (carried & S_IFMT) != S_IFLNK;
  if (unixMode) {
    // Permission bits only: set-user-id, set-group-id and sticky bits from an
    // archive are never applied.
    mode = carried & 0777;
    // A folder stays open to its owner so that it can still be emptied and removed.
    if (directory) mode |= S_IRWXU;
  }
  if (directory) {
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode | win32::kReadOnlyFolderMark)
                                                  : (mode & ~win32::kReadOnlyFolderMark);
  } else if (attributes & FILE_ATTRIBUTE_READONLY) {
    mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  } else if (!unixMode) {
    mode |= S_IWUSR;
  }
  if (mode != (st.st_mode & 07777) && ::chmod(win32::ReachablePath(host).c_str(), mode) != 0) return FailErrno(host);
  return TRUE;
}
