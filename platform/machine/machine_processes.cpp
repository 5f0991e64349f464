#include "machine_processes.h"

#include <dirent.h>
#include <fcntl.h>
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

// What /proc/<pid>/stat tells: the state, parent and thread count, and what
// names this run of the process: its start time, its command name and where
// its environment lies (both change when the process starts another
// program, whose environment may name another machine).
struct StatFields {
  char state = 0;
  pid_t parent = 0;
  unsigned threads = 0;
  std::string identity;
};

bool ReadStat(const std::string& procDir, StatFields* out) {
  const std::string stat = ReadProcFile(procDir + "/stat");
  const size_t open = stat.find('(');
  const size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open || close + 2 >= stat.size()) {
    return false;
  }
  // Fields from the state on (field 3 of proc(5)): parent is field 4, the
  // thread count 20, the start time 22, the environment's bounds 48 and 49.
  std::vector<std::string> fields;
  size_t i = close + 2;
  while (i < stat.size() && fields.size() < 47) {
    size_t j = stat.find_first_of(" \n", i);
    if (j == std::string::npos) j = stat.size();
    fields.push_back(stat.substr(i, j - i));
    i = j + 1;
  }
  if (fields.size() < 20) return false;
  out->state = fields[0].empty() ? 0 : fields[0][0];
  out->parent = static_cast<pid_t>(std::strtol(fields[1].c_str(), nullptr, 10));
  out->threads = static_cast<unsigned>(std::strtoul(fields[17].c_str(), nullptr, 10));
  out->identity = fields[19] + " " + stat.substr(open, close - open + 1);
  if (fields.size() >= 47) out->identity += " " + fields[45] + " " + fields[46];
  return true;
}

struct KnownProcess {
  std::string identity;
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
    StatFields stat;
    if (!ReadStat(dir, &stat)) continue;
    if (stat.state == 'Z' || stat.state == 'X') continue;  // ended, waiting to be reaped
    if (pid != self) {
      // Its own environment as it started (a later setenv is not seen there).
      auto known = cache.byPid.find(pid);
      KnownProcess entry;
      if (known != cache.byPid.end() && known->second.identity == stat.identity) {
        entry = std::move(known->second);
      } else {
        entry.identity = stat.identity;
        entry.machineRoot = MachineRootOf(dir);
      }
      const bool member = entry.machineRoot == machine;
      seen.emplace(pid, std::move(entry));
      if (!member) continue;
    }
    MachineProcess process;
    process.pid = pid;
    process.parent = stat.parent;
    process.threads = stat.threads;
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
