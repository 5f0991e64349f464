#include "win32_mutex.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "host_text.h"
#include "kernel_object.h"
#include "machine.h"
#include "win32_error.h"
#include "win32_kernel.h"

namespace {

// How often a thread waiting for a mutex owned by another process looks again.
const auto kOwnerPollInterval = std::chrono::milliseconds(5);

int Flock(int fd, int operation) {
  int r;
  while ((r = ::flock(fd, operation)) != 0 && errno == EINTR) {
  }
  return r;
}

// A file name for any mutex name: letters, digits, '.', '-' and '_' stay,
// every other byte of the UTF-8 text becomes %XX.
std::string FileNameOf(const std::wstring& name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : win32::HostUtf8(name)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
        c == '-' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

int OpenLockFile(const std::string& path) {
  return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
}

class MutexObject : public win32::KernelObject {
 public:
  // An unnamed mutex (key empty), or a named one over its lock files (key:
  // their path without endings, so two machine roots never mix): `existsFd`
  // holds a shared lock while this object lives, `ownerFd` an exclusive
  // one while a thread of this process owns the mutex.
  MutexObject(std::string key, int existsFd, int ownerFd)
      : key_(std::move(key)), existsFd_(existsFd), ownerFd_(ownerFd) {}
  ~MutexObject() override;

  bool Wait(DWORD timeoutMs) override;
  bool Release();

 private:
  bool TakeOwnerFile(DWORD timeoutMs, std::chrono::steady_clock::time_point deadline);

  std::string key_;
  int existsFd_;
  int ownerFd_;
  std::mutex lock_;
  std::condition_variable released_;
  DWORD owner_ = 0;  // thread id, 0 when free in this process
  unsigned count_ = 0;
};

struct NamedMutexes {
  std::mutex lock;
  std::map<std::string, std::weak_ptr<MutexObject>> live;
};

NamedMutexes& Named() {
  static NamedMutexes* named = new NamedMutexes;
  return *named;
}

MutexObject::~MutexObject() {
  if (!key_.empty()) {
    NamedMutexes& n = Named();
    std::lock_guard<std::mutex> guard(n.lock);
    auto it = n.live.find(key_);
    if (it != n.live.end() && it->second.expired()) n.live.erase(it);
  }
  // Closing the files drops their locks: ownership and existence end here.
  if (ownerFd_ >= 0) ::close(ownerFd_);
  if (existsFd_ >= 0) ::close(existsFd_);
}

bool MutexObject::TakeOwnerFile(DWORD timeoutMs, std::chrono::steady_clock::time_point deadline) {
  if (ownerFd_ < 0) return true;
  if (timeoutMs == INFINITE) return Flock(ownerFd_, LOCK_EX) == 0;
  for (;;) {
    if (Flock(ownerFd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kOwnerPollInterval);  // flock has no timeout of its own
  }
}

bool MutexObject::Wait(DWORD timeoutMs) {
  const DWORD self = GetCurrentThreadId();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> guard(lock_);
  if (owner_ == self) {
    ++count_;
    return true;
  }
  // First among the threads of this process ...
  while (owner_ != 0) {
    if (timeoutMs == INFINITE) {
      released_.wait(guard);
    } else if (released_.wait_until(guard, deadline) == std::cv_status::timeout && owner_ != 0) {
      return false;
    }
  }
  owner_ = self;  // keeps the other threads out while the file lock is taken
  guard.unlock();
  // ... then among the processes.
  bool taken = TakeOwnerFile(timeoutMs, deadline);
  guard.lock();
  if (!taken) {
    owner_ = 0;
    released_.notify_one();
    return false;
  }
  count_ = 1;
  return true;
}

bool MutexObject::Release() {
  std::lock_guard<std::mutex> guard(lock_);
  if (owner_ != GetCurrentThreadId()) return false;
  if (--count_ == 0) {
    if (ownerFd_ >= 0) Flock(ownerFd_, LOCK_UN);
    owner_ = 0;
    released_.notify_one();
  }
  return true;
}

// Host path of a name's lock files, without their endings.
std::string LockBase(const std::wstring& name) {
  std::string dir = win32::MachinePath("mutex");
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  return dir + "/" + FileNameOf(name);
}

// Opens the lock files of a name. With mayCreate false and no process
// holding the name, returns null. *existed tells whether someone held it.
std::shared_ptr<MutexObject> OpenNamed(const std::string& base, bool mayCreate, bool* existed) {
  // The guard makes "is anyone holding it" and "now I hold it" one step
  // between processes.
  int guardFd = OpenLockFile(base + ".guard");
  if (guardFd < 0) return nullptr;
  Flock(guardFd, LOCK_EX);
  int existsFd = OpenLockFile(base + ".exists");
  std::shared_ptr<MutexObject> object;
  if (existsFd >= 0) {
    *existed = Flock(existsFd, LOCK_EX | LOCK_NB) != 0;
    if (!*existed && !mayCreate) {
      ::close(existsFd);
    } else {
      Flock(existsFd, LOCK_SH);  // every holder keeps a shared lock
      int ownerFd = OpenLockFile(base + ".owner");
      object = std::make_shared<MutexObject>(base, existsFd, ownerFd);
    }
  }
  ::close(guardFd);
  return object;
}

// The mutex of a name in this process, or one opened from the files.
std::shared_ptr<MutexObject> NamedMutex(const std::wstring& name, bool mayCreate, bool* existed) {
  std::string base = LockBase(name);
  NamedMutexes& n = Named();
  std::lock_guard<std::mutex> guard(n.lock);
  auto it = n.live.find(base);
  if (it != n.live.end()) {
    if (auto object = it->second.lock()) {
      *existed = true;
      return object;
    }
  }
  auto object = OpenNamed(base, mayCreate, existed);
  if (object) n.live[base] = object;
  return object;
}

}  // namespace

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  std::shared_ptr<MutexObject> object;
  bool existed = false;
  if (name && *name) {
    object = NamedMutex(name, true, &existed);
    if (!object) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
  } else {
    object = std::make_shared<MutexObject>(std::string(), -1, -1);
  }
  if (initialOwner && !existed) object->Wait(INFINITE);
  HANDLE handle = win32::RegisterHandle(object);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

HANDLE OpenMutexW(DWORD, BOOL, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool existed = false;
  auto object = NamedMutex(name, false, &existed);
  if (!object) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return win32::RegisterHandle(object);
}

BOOL ReleaseMutex(HANDLE mutex) {
  auto object = win32::LookupHandleAs<MutexObject>(mutex);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!object->Release()) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}
