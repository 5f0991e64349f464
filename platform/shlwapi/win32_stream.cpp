#include "win32_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "file_in_use.h"
#include "path_map.h"
#include "win32_error.h"
#include "win32_files_internal.h"
#include "reachable_path.h"

namespace {

HRESULT StreamErrorOf(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return STG_E_MEDIUMFULL;
    case EINVAL:
      return STG_E_INVALIDFUNCTION;
    case EBADF:
    case EACCES:
    case EPERM:
      return STG_E_ACCESSDENIED;
    default:
      return HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION);
  }
}

FILETIME FileTimeOf(const struct timespec& t) {
  // 100-ns intervals since 1601-01-01.
  const uint64_t ticks = (static_cast<uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull +
                         static_cast<uint64_t>(t.tv_nsec) / 100u;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return ft;
}

// A file opened as a stream. Data callbacks on one stream do not overlap,
// but a reference may be given back on any thread; the count is atomic and
// the file position is used under a lock.
class FileStream final : public IStream {
 public:
  FileStream(int fd, std::wstring path, DWORD mode, bool canRead, bool canWrite)
      : fd_(fd), path_(std::move(path)), mode_(mode), canRead_(canRead), canWrite_(canWrite) {}
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_ISequentialStream || iid == IID_IStream) {
      *object = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT Read(void* data, ULONG size, ULONG* read) override {
    if (read) *read = 0;
    if (data == nullptr && size != 0) return STG_E_INVALIDPOINTER;
    if (!canRead_) return STG_E_ACCESSDENIED;
    std::lock_guard<std::mutex> lock(mutex_);
    ULONG done = 0;
    while (done < size) {
      const ssize_t n = ::read(fd_, static_cast<char*>(data) + done, size - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (read) *read = done;
        return StreamErrorOf(errno);
      }
      if (n == 0) break;
      done += static_cast<ULONG>(n);
    }
    if (read) *read = done;
    return done == size ? S_OK : S_FALSE;
  }

  HRESULT Write(const void* data, ULONG size, ULONG* written) override {
    if (written) *written = 0;
    if (data == nullptr && size != 0) return STG_E_INVALIDPOINTER;
    if (!canWrite_) return STG_E_ACCESSDENIED;
    std::lock_guard<std::mutex> lock(mutex_);
    ULONG done = 0;
    while (done < size) {
      const ssize_t n = ::write(fd_, static_cast<const char*>(data) + done, size - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (written) *written = done;
        return StreamErrorOf(errno);
      }
      done += static_cast<ULONG>(n);
    }
    if (written) *written = done;
    return S_OK;
  }

  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    int whence;
    switch (origin) {
      case STREAM_SEEK_SET: whence = SEEK_SET; break;
      case STREAM_SEEK_CUR: whence = SEEK_CUR; break;
      case STREAM_SEEK_END: whence = SEEK_END; break;
      default: return STG_E_INVALIDFUNCTION;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const off_t at = ::lseek(fd_, static_cast<off_t>(move.QuadPart), whence);
    if (at < 0) return StreamErrorOf(errno);
    if (newPosition) newPosition->QuadPart = static_cast<ULONGLONG>(at);
    return S_OK;
  }

  HRESULT SetSize(ULARGE_INTEGER newSize) override {
    if (!canWrite_) return STG_E_ACCESSDENIED;
    if (newSize.QuadPart > static_cast<ULONGLONG>(INT64_MAX)) return STG_E_INVALIDFUNCTION;
    std::lock_guard<std::mutex> lock(mutex_);
    if (::ftruncate(fd_, static_cast<off_t>(newSize.QuadPart)) != 0) return StreamErrorOf(errno);
    return S_OK;
  }

  HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) override {
    if (target == nullptr) return STG_E_INVALIDPOINTER;
    std::vector<char> buffer(1 << 16);
    ULONGLONG left = size.QuadPart, totalRead = 0, totalWritten = 0;
    HRESULT hr = S_OK;
    while (left > 0) {
      ULONG got = 0;
      const ULONG want = static_cast<ULONG>(left < buffer.size() ? left : buffer.size());
      hr = Read(buffer.data(), want, &got);
      if (FAILED(hr) || got == 0) break;
      totalRead += got;
      ULONG put = 0;
      hr = target->Write(buffer.data(), got, &put);
      totalWritten += put;
      if (FAILED(hr)) break;
      left -= got;
    }
    if (read) read->QuadPart = totalRead;
    if (written) written->QuadPart = totalWritten;
    return FAILED(hr) ? hr : S_OK;
  }

  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  HRESULT Stat(STATSTG* stat, DWORD flags) override {
    if (stat == nullptr) return STG_E_INVALIDPOINTER;
    if (flags != STATFLAG_DEFAULT && flags != STATFLAG_NONAME) return STG_E_INVALIDFLAG;
    struct stat st;
    if (::fstat(fd_, &st) != 0) return StreamErrorOf(errno);
    std::memset(stat, 0, sizeof *stat);
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = static_cast<ULONGLONG>(st.st_size);
    stat->mtime = FileTimeOf(st.st_mtim);
    stat->ctime = FileTimeOf(st.st_ctim);
    stat->atime = FileTimeOf(st.st_atim);
    stat->grfMode = mode_;
    if (flags == STATFLAG_DEFAULT) {
      const size_t bytes = (path_.size() + 1) * sizeof(wchar_t);
      stat->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
      if (stat->pwcsName == nullptr) return E_OUTOFMEMORY;
      std::memcpy(stat->pwcsName, path_.c_str(), bytes);
    }
    return S_OK;
  }

  HRESULT Clone(IStream** copy) override {
    if (copy) *copy = nullptr;
    return E_NOTIMPL;
  }

 private:
  ~FileStream() { ::close(fd_); }

  const int fd_;
  const std::wstring path_;
  const DWORD mode_;
  const bool canRead_;
  const bool canWrite_;
  std::atomic<ULONG> refs_{1};
  std::mutex mutex_;
};

HRESULT Fail(DWORD error) {
  SetLastError(error);
  return HRESULT_FROM_WIN32(error);
}


}  // namespace

HRESULT SHCreateStreamOnFileEx(LPCWSTR file, DWORD mode, DWORD attributes, BOOL create, IStream* templateStream,
                               IStream** stream) {
  (void)attributes;
  if (stream == nullptr) return E_INVALIDARG;
  *stream = nullptr;
  if (file == nullptr || templateStream != nullptr) return E_INVALIDARG;
  if ((mode & (STGM_TRANSACTED | STGM_CONVERT | STGM_DELETEONRELEASE)) != 0) return E_INVALIDARG;

  const DWORD access = mode & 3u;
  if (access == 3u) return E_INVALIDARG;
  const bool canRead = access != STGM_WRITE;
  const bool canWrite = access != STGM_READ;

  std::string host;
  const bool creates = (mode & STGM_CREATE) != 0 || create;
  if (!(creates ? win32::MapNewFilePath(file, win32::NewName::File, &host) : win32::MapFilePath(file, &host))) {
    return HRESULT_FROM_WIN32(GetLastError());
  }

  // A file that is there and is written or emptied: not one that is
  // read-only (the host runs as root, so the attribute is checked here, as
  // CreateFileW checks it), nor a running program or a loaded library. An
  // exclusive create finds the file first (ERROR_FILE_EXISTS below).
  const bool exclusive = create && !(mode & STGM_CREATE);
  struct stat existing;
  if ((canWrite || (mode & STGM_CREATE)) && !exclusive &&
      ::stat(win32::ReachablePath(host).c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    if (!(existing.st_mode & S_IWUSR)) return Fail(ERROR_ACCESS_DENIED);
    if (win32::FileInUse(host)) return Fail(ERROR_SHARING_VIOLATION);
  }

  int flags = O_CLOEXEC;
  if (mode & STGM_CREATE) {
    // Truncation needs write access on the host, whatever the stream allows.
    flags |= O_CREAT | O_TRUNC | (canRead ? O_RDWR : O_WRONLY);
  } else {
    flags |= canRead && canWrite ? O_RDWR : canWrite ? O_WRONLY : O_RDONLY;
    if (create) flags |= O_CREAT | O_EXCL;
  }

  int fd;
  do {
    fd = ::open(win32::ReachablePath(host).c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    // An exclusive create that finds the file is ERROR_FILE_EXISTS, as in CreateFileW.
    return Fail(error == EEXIST ? ERROR_FILE_EXISTS : win32::FileErrorFromErrno(error, host));
  }

  // Windows does not open a directory as a file.
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Fail(ERROR_ACCESS_DENIED);
  }

  *stream = new FileStream(fd, file, mode, canRead, canWrite);
  return S_OK;
}
