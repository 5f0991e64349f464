// File handles: CreateFileW, reads, writes, the file pointer, sizes, times,
// and the share modes held between the handles of this process.
#include "win32_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cwchar>
#include <map>
#include <mutex>

#include "file_in_use.h"
#include "path_map.h"
#include "win32_debug.h"
#include "win32_error.h"
#include "win32_files_internal.h"
#include "reachable_path.h"

namespace win32 {

namespace {

struct ShareEntry {
  dev_t device;
  ino_t inode;
  DWORD access;
  DWORD share;
};

struct ShareState {
  std::mutex lock;
  std::map<uint64_t, ShareEntry> entries;
  uint64_t nextTicket = 1;
};

ShareState& Shares() {
  static ShareState* state = new ShareState;  // lives to process exit, also for late closers
  return *state;
}

bool Conflicts(const ShareEntry& open, DWORD access, DWORD share) {
  auto forbids = [](DWORD access, DWORD share) {
    return ((access & kAccessRead) && !(share & FILE_SHARE_READ)) ||
           ((access & kAccessWrite) && !(share & FILE_SHARE_WRITE)) ||
           ((access & kAccessDelete) && !(share & FILE_SHARE_DELETE));
  };
  return forbids(access, open.share) || forbids(open.access, share);
}

bool CheckLocked(ShareState& s, dev_t device, ino_t inode, DWORD access, DWORD share) {
  for (const auto& item : s.entries) {
    const ShareEntry& e = item.second;
    if (e.device == device && e.inode == inode && Conflicts(e, access, share)) return false;
  }
  return true;
}

}  // namespace

bool ShareTable::Check(dev_t device, ino_t inode, DWORD access, DWORD share) {
  ShareState& s = Shares();
  std::lock_guard<std::mutex> guard(s.lock);
  return CheckLocked(s, device, inode, access, share);
}

bool ShareTable::Add(dev_t device, ino_t inode, DWORD access, DWORD share, uint64_t* ticket) {
  *ticket = 0;
  if (access == 0) return true;  // no data access: neither limited nor limiting
  ShareState& s = Shares();
  std::lock_guard<std::mutex> guard(s.lock);
  if (!CheckLocked(s, device, inode, access, share)) return false;
  *ticket = s.nextTicket++;
  s.entries[*ticket] = ShareEntry{device, inode, access, share};
  return true;
}

void ShareTable::Remove(uint64_t ticket) {
  if (ticket == 0) return;
  ShareState& s = Shares();
  std::lock_guard<std::mutex> guard(s.lock);
  s.entries.erase(ticket);
}

bool SharingForbids(const std::string& hostPath, DWORD access, DWORD share) {
  struct stat st;
  if (::stat(ReachablePath(hostPath).c_str(), &st) != 0) return false;
  return !ShareTable::Check(st.st_dev, st.st_ino, access, share);
}

DWORD ShareRelevantAccess(DWORD desired) {
  DWORD access = 0;
  if (desired & (GENERIC_READ | GENERIC_ALL | GENERIC_EXECUTE | FILE_READ_DATA)) access |= kAccessRead;
  if (desired & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) access |= kAccessWrite;
  if (desired & (GENERIC_ALL | DELETE)) access |= kAccessDelete;
  return access;
}

FileObject::FileObject(int fd, std::string hostPath, DWORD access, uint64_t shareTicket, bool deleteOnClose)
    : fd_(fd), hostPath_(std::move(hostPath)), access_(access), shareTicket_(shareTicket), deleteOnClose_(deleteOnClose) {}

FileObject::~FileObject() {
  if (deleteOnClose_) ::unlink(ReachablePath(hostPath_).c_str());
  ::close(fd_);
  ShareTable::Remove(shareTicket_);
}

bool EndsWithSeparator(LPCWSTR path) {
  const size_t n = std::wcslen(path);
  return n > 0 && (path[n - 1] == L'\\' || path[n - 1] == L'/');
}

DWORD FileErrorFromErrno(int error, const std::string& hostPath) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT: {
      const size_t slash = hostPath.find_last_of('/');
      if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
      struct stat st;
      const std::string parent = hostPath.substr(0, slash);
      const bool folderThere = ::stat(ReachablePath(parent).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      return folderThere ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    }
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case ETXTBSY:
    case EBUSY:
      return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

namespace {

// A \\?\ form the machine does not map is refused; the debug log names the
// path, so that a person sees why.
void ReportUnmapped(LPCWSTR windowsPath, unsigned error) {
  if (error != ERROR_BAD_PATHNAME || !IsVerbatimPath(windowsPath)) return;
  const std::wstring line = std::wstring(L"path not mapped (only \\\\?\\X:\\ is): ") + windowsPath;
  OutputDebugStringW(line.c_str());
}

// One of the maps above, setting the last error on failure.
template <typename Map>
bool MapWith(LPCWSTR windowsPath, std::string* hostPath, Map map) {
  if (!windowsPath) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  unsigned error = ERROR_PATH_NOT_FOUND;
  if (!map(windowsPath, hostPath, &error)) {
    ReportUnmapped(windowsPath, error);
    SetLastError(error);
    return false;
  }
  return true;
}

}  // namespace

bool MapFilePath(LPCWSTR windowsPath, std::string* hostPath) {
  return MapWith(windowsPath, hostPath, [](LPCWSTR path, std::string* host, unsigned* error) {
    return MapToHostPath(path, host, error);
  });
}

bool MapNewFilePath(LPCWSTR windowsPath, NewName kind, std::string* hostPath) {
  return MapWith(windowsPath, hostPath, [kind](LPCWSTR path, std::string* host, unsigned* error) {
    return MapNewPathToHost(path, kind, host, error);
  });
}

bool MapRemovedFilePath(LPCWSTR windowsPath, std::string* hostPath) {
  return MapWith(windowsPath, hostPath, [](LPCWSTR path, std::string* host, unsigned* error) {
    return MapRemovedPathToHost(path, host, error);
  });
}

DWORD LinkAttributeOf(const std::string& hostPath) {
  struct stat st;
  const bool link = ::lstat(ReachablePath(hostPath).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  return link ? FILE_ATTRIBUTE_REPARSE_POINT : 0;
}

DWORD AttributesOfStat(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) {
    return FILE_ATTRIBUTE_DIRECTORY | ((st.st_mode & kReadOnlyFolderMark) ? FILE_ATTRIBUTE_READONLY : 0);
  }
  DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
  if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  return attributes;
}

}  // namespace win32

namespace {

using win32::FileObject;

std::shared_ptr<FileObject> LookupFile(HANDLE handle) {
  auto file = win32::LookupHandleAs<FileObject>(handle);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

HANDLE FailOpen(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

struct timespec TimespecOf(const FILETIME* time) {
  struct timespec ts;
  ts.tv_sec = 0;
  ts.tv_nsec = UTIME_OMIT;
  if (!time || (time->dwLowDateTime == 0 && time->dwHighDateTime == 0) ||
      (time->dwLowDateTime == 0xFFFFFFFFu && time->dwHighDateTime == 0xFFFFFFFFu)) {
    return ts;
  }
  int64_t seconds;
  long nanoseconds;
  win32::UnixFromFileTime(*time, &seconds, &nanoseconds);
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = nanoseconds;
  return ts;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE) {
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING) return FailOpen(ERROR_INVALID_PARAMETER);
  std::string host;
  const bool mayCreate = disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS;
  const bool mapped =
      mayCreate ? win32::MapNewFilePath(fileName, win32::NewName::File, &host) : win32::MapFilePath(fileName, &host);
  if (!mapped) return INVALID_HANDLE_VALUE;

  struct stat before;
  const bool existed = ::stat(win32::ReachablePath(host).c_str(), &before) == 0;
  const bool isDirectory = existed && S_ISDIR(before.st_mode);
  const DWORD access = win32::ShareRelevantAccess(desiredAccess);

  if (isDirectory) {
    if (!(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) || disposition == CREATE_ALWAYS ||
        disposition == TRUNCATE_EXISTING) {
      return FailOpen(ERROR_ACCESS_DENIED);
    }
    if (disposition == CREATE_NEW) return FailOpen(ERROR_FILE_EXISTS);
  } else if (win32::EndsWithSeparator(fileName)) {
    return FailOpen(existed ? ERROR_INVALID_NAME : ERROR_PATH_NOT_FOUND);
  }
  if (existed && disposition == CREATE_NEW) return FailOpen(ERROR_FILE_EXISTS);
  if (!existed && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING)) {
    return FailOpen(win32::FileErrorFromErrno(ENOENT, host));
  }
  const bool truncate = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
  const bool deleteOnClose = (flagsAndAttributes & FILE_FLAG_DELETE_ON_CLOSE) != 0;
  // A read-only file is neither written, emptied nor deleted (the host runs
  // as root: the attribute is checked here).
  if (existed && !isDirectory && !(before.st_mode & S_IWUSR) &&
      ((access & win32::kAccessWrite) || truncate || deleteOnClose)) {
    return FailOpen(ERROR_ACCESS_DENIED);
  }
  if (existed && S_ISREG(before.st_mode) && ((access & win32::kAccessWrite) || truncate || deleteOnClose) &&
      win32::FileInUse(host)) {
    // A running program or loaded library: its image is not written nor deleted.
    return FailOpen(deleteOnClose && !(access & win32::kAccessWrite) && !truncate ? ERROR_ACCESS_DENIED
                                                                                 : ERROR_SHARING_VIOLATION);
  }

  int flags = O_CLOEXEC;
  if (isDirectory) {
    flags |= O_RDONLY | O_DIRECTORY;  // a directory handle serves times and attributes only
  } else if ((access & win32::kAccessRead) && (access & win32::kAccessWrite)) {
    flags |= O_RDWR;
  } else if (access & win32::kAccessWrite) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  if (!isDirectory && (desiredAccess & FILE_APPEND_DATA) && !(desiredAccess & (FILE_WRITE_DATA | GENERIC_WRITE | GENERIC_ALL))) {
    flags |= O_APPEND;
  }
  if (disposition == CREATE_NEW) flags |= O_CREAT | O_EXCL;
  if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) flags |= O_CREAT;

  const int fd = ::open(win32::ReachablePath(host).c_str(), flags, 0666);
  if (fd < 0) {
    const int error = errno;
    return FailOpen(error == EEXIST ? ERROR_FILE_EXISTS : win32::FileErrorFromErrno(error, host));
  }
  struct stat st;
  ::fstat(fd, &st);
  uint64_t ticket = 0;
  if (!win32::ShareTable::Add(st.st_dev, st.st_ino, access, shareMode, &ticket)) {
    ::close(fd);
    return FailOpen(ERROR_SHARING_VIOLATION);
  }
  const bool created = !existed;
  auto file = std::make_shared<FileObject>(fd, host, isDirectory ? access & ~win32::kAccessWrite : access, ticket, deleteOnClose);
  file->setWriteAttributes((desiredAccess & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_ATTRIBUTES)) != 0);
  if (truncate && existed && ::ftruncate(fd, 0) != 0) return FailOpen(win32::FileErrorFromErrno(errno, host));
  if (created && (flagsAndAttributes & FILE_ATTRIBUTE_READONLY)) {
    ::fchmod(fd, st.st_mode & 07555);
  }
  HANDLE handle = win32::RegisterHandle(std::move(file));
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? ERROR_ALREADY_EXISTS
                                                                                       : ERROR_SUCCESS);
  return handle;
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped) {
  if (bytesRead) *bytesRead = 0;
  auto file = LookupFile(handle);
  if (!file) return FALSE;
  if (overlapped) return Fail(ERROR_NOT_SUPPORTED);
  if (!file->canRead()) return Fail(ERROR_ACCESS_DENIED);
  if (!buffer && bytesToRead > 0) return Fail(ERROR_INVALID_PARAMETER);
  DWORD done = 0;
  while (done < bytesToRead) {
    const ssize_t n = ::read(file->fd(), static_cast<char*>(buffer) + done, bytesToRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(errno == EISDIR ? ERROR_INVALID_FUNCTION : win32::FileErrorFromErrno(errno, ""));
    if (n == 0) break;  // end of file: success with fewer bytes
    done += static_cast<DWORD>(n);
  }
  if (bytesRead) *bytesRead = done;
  return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped) {
  if (bytesWritten) *bytesWritten = 0;
  auto file = LookupFile(handle);
  if (!file) return FALSE;
  if (overlapped) return Fail(ERROR_NOT_SUPPORTED);
  if (!file->canWrite()) return Fail(ERROR_ACCESS_DENIED);
  if (!buffer && bytesToWrite > 0) return Fail(ERROR_INVALID_PARAMETER);
  DWORD done = 0;
  while (done < bytesToWrite) {
    const ssize_t n = ::write(file->fd(), static_cast<const char*>(buffer) + done, bytesToWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (bytesWritten) *bytesWritten = done;
      return Fail(n < 0 ? win32::FileErrorFromErrno(errno, "") : ERROR_DISK_FULL);
    }
    done += static_cast<DWORD>(n);
  }
  if (bytesWritten) *bytesWritten = done;
  return TRUE;
}

BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, LARGE_INTEGER* newPointer, DWORD moveMethod) {
  auto file = LookupFile(handle);
  if (!file) return FALSE;
  int whence;
  switch (moveMethod) {
    case FILE_BEGIN: whence = SEEK_SET; break;
    case FILE_CURRENT: whence = SEEK_CUR; break;
    case FILE_END: whence = SEEK_END; break;
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
  const off_t position = ::lseek(file->fd(), static_cast<off_t>(distance.QuadPart), whence);
  if (position < 0) return Fail(errno == EINVAL ? ERROR_NEGATIVE_SEEK : win32::FileErrorFromErrno(errno, ""));
  if (newPointer) newPointer->QuadPart = static_cast<LONGLONG>(position);
  return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
  LARGE_INTEGER move;
  if (distanceHigh) {
    move.QuadPart = static_cast<LONGLONG>((static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                                          static_cast<uint32_t>(distance));
  } else {
    move.QuadPart = distance;
  }
  LARGE_INTEGER position;
  if (!SetFilePointerEx(handle, move, &position, moveMethod)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = static_cast<LONG>(position.QuadPart >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(position.QuadPart & 0xFFFFFFFF);
}

BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER* size) {
  auto file = LookupFile(handle);
  if (!file) return FALSE;
  if (!size) return Fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (::fstat(file->fd(), &st) != 0) return Fail(win32::FileErrorFromErrno(errno, ""));
  size->QuadPart = S_ISDIR(st.st_mode) ? 0 : static_cast<LONGLONG>(st.st_size);
  return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD sizeHigh) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle, &size)) return INVALID_FILE_SIZE;
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size.QuadPart >> 32);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(size.QuadPart & 0xFFFFFFFF);
}

BOOL SetEndOfFile(HANDLE handle) {
  auto file = LookupFile(handle);
  if (!file) return FALSE;
  if (!file->canWrite()) return Fail(ERROR_ACCESS_DENIED);
  const off_t position = ::lseek(file->fd(), 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(file->fd(), position) != 0) return Fail(win32::FileErrorFromErrno(errno, ""));
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
  auto file = LookupFile(handle);
  if (!file) return FALSE;
  if (!file->canWrite()) return Fail(ERROR_ACCESS_DENIED);
  if (::fsync(file->fd()) != 0) return Fail(win32::FileErrorFromErrno(errno, ""));
  return TRUE;
}

BOOL SetFileTime(HANDLE handle, const FILETIME*, const FILETIME* lastAccessTime, const FILETIME* lastWriteTime) {
  auto file = LookupFile(handle);
  if (!file) return FALSE;
  if (!file->canWriteAttributes()) return Fail(ERROR_ACCESS_DENIED);
  const struct timespec times[2] = {TimespecOf(lastAccessTime), TimespecOf(lastWriteTime)};
  if (::futimens(file->fd(), times) != 0) return Fail(win32::FileErrorFromErrno(errno, ""));
  return TRUE;
}

BOOL GetFileTime(HANDLE handle, FILETIME* creationTime, FILETIME* lastAccessTime, FILETIME* lastWriteTime) {
  auto file = LookupFile(handle);
  if (!file) return FALSE;
  struct stat st;
  if (::fstat(file->fd(), &st) != 0) return Fail(win32::FileErrorFromErrno(errno, ""));
  // No birth time here: the earlier of change and modification time stands in.
  const struct timespec& created =
      (st.st_ctim.tv_sec < st.st_mtim.tv_sec ||
       (st.st_ctim.tv_sec == st.st_mtim.tv_sec && st.st_ctim.tv_nsec < st.st_mtim.tv_nsec))
          ? st.st_ctim
          : st.st_mtim;
  if (creationTime) *creationTime = win32::FileTimeFromUnix(created.tv_sec, created.tv_nsec);
  if (lastAccessTime) *lastAccessTime = win32::FileTimeFromUnix(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  if (lastWriteTime) *lastWriteTime = win32::FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  return TRUE;
}
