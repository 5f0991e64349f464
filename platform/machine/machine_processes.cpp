#include "machine_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace win32 {

namespace {

// The whole of a /proc file (they report no size); empty when unreadable.
std::string ReadProcFile(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The machine root named in a process's environment; empty when it names
// none (the default machine). Unreadable environments count as empty.
std::string MachineRootOf(const std::string& procDir) {
  const std::string environment = ReadProcFile(procDir + "/environ");
  const std::string key = "WIN32_MACHINE_ROOT=";
  for (size_t i = 0; i < environment.size();) {
    const size_t end = environment.find('\0', i);
    const size_t length = end == std::string::npos ? std::string::npos : end - i;
    if (environment.compare(i, key.size(), key) == 0) {
      return WithoutTrailingSlashes(environment.substr(i + key.size(), length == std::string::npos ? length : length - key.size()));
    }
    if (end == std::string::npos) break;
    i = end + 1;
  }
  return std::string();
}

// What names this run of a process: its /proc entry (a new process under a
// used pid gets a new one) and its executable (a process that starts another
// program keeps its entry; its environment, which may name another machine,
// is seen only from then on). Reading the /proc entries' inodes costs
// nothing beyond listing them, and the executable one stat.
struct Identity {
  ino_t entry = 0;
  dev_t exeDevice = 0;
  ino_t exeInode = 0;
  bool operator==(const Identity& other) const {
    return entry == other.entry && exeDevice == other.exeDevice && exeInode == other.exeInode;
  }
};

Identity IdentityOf(const std::string& procDir, ino_t entry) {
  Identity identity;
  identity.entry = entry;
  struct stat exe;
  if (::stat((procDir + "/exe").c_str(), &exe) == 0) {  // none for kernel threads and ended processes
    identity.exeDevice = exe.st_dev;
    identity.exeInode = exe.st_ino;
  }
  return identity;
}

struct KnownProcess {
  Identity identity;
  std::string machineRoot;
};

// Machine roots of the processes seen by the last walk, by pid.
struct MembershipCache {
  std::mutex lock;
  std::unordered_map<pid_t, KnownProcess> byPid;
};

MembershipCache& Cache() {
  static MembershipCache* cache = new MembershipCache;  // lives to process exit
  return *cache;
}

}  // namespace

std::vector<MachineProcess> MachineProcesses() {
  std::vector<MachineProcess> list;
  const char* ours = std::getenv("WIN32_MACHINE_ROOT");
  const std::string machine = ours ? WithoutTrailingSlashes(ours) : std::string();
  const pid_t self = ::getpid();
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return list;

  MembershipCache& cache = Cache();
  std::unordered_map<pid_t, KnownProcess> seen;
  std::lock_guard<std::mutex> guard(cache.lock);
  while (struct dirent* d = ::readdir(proc.get())) {
    if (d->d_name[0] < '0' || d->d_name[0] > '9') continue;
    char* end = nullptr;
    const long number = std::strtol(d->d_name, &end, 10);
    if (*end != '\0' || number <= 0) continue;
    const pid_t pid = static_cast<pid_t>(number);
    const std::string dir = std::string("/proc/") + d->d_name;
    if (pid != self) {
      // Its own environment as it started (a later setenv is not seen there).
      const Identity identity = IdentityOf(dir, d->d_ino);
      auto known = cache.byPid.find(pid);
      KnownProcess entry;
      if (known != cache.byPid.end() && known->second.identity == identity) {
        entry = std::move(known->second);
      } else {
        entry.identity = identity;
        entry.machineRoot = MachineRootOf(dir);
      }
      const bool member = entry.machineRoot == machine;
      seen.emplace(pid, std::move(entry));
      if (!member) continue;
    }
    MachineProcess process;
    process.pid = pid;
    process.procDir = dir;
    if (pid == self) {
      list.insert(list.begin(), std::move(process));
    } else {
      list.push_back(std::move(process));
    }
  }
  cache.byPid.swap(seen);
  return list;
}

}  // namespace win32
