#include "file_in_use.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "machine_processes.h"
#include "reachable_path.h"

namespace win32 {

namespace {

// Whether the kernel refuses a write lease while another open file of the
// inode is only read or mapped (not just written or executed): then a granted
// lease proves that no process holds the file. Tried once on a memory file.
bool LeasesSeeReaders() {
  static const bool answer = [] {
    const int file = ::memfd_create("in-use-probe", MFD_CLOEXEC);
    if (file < 0) return false;
    const std::string name = "/proc/self/fd/" + std::to_string(file);
    const int reader = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    const int prober = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    bool refusedWhileRead = false, grantedAlone = false;
    if (reader >= 0 && prober >= 0 && ::fcntl(prober, F_SETSIG, SIGURG) == 0) {
      refusedWhileRead = ::fcntl(prober, F_SETLEASE, F_WRLCK) != 0 && errno == EAGAIN;
      ::close(reader);
      ::close(file);
      grantedAlone = ::fcntl(prober, F_SETLEASE, F_WRLCK) == 0;
      if (grantedAlone) ::fcntl(prober, F_SETLEASE, F_UNLCK);
    } else {
      if (reader >= 0) ::close(reader);
      ::close(file);
    }
    if (prober >= 0) ::close(prober);
    return refusedWhileRead && grantedAlone;
  }();
  return answer;
}

// Could the file be a program's image or a library? It must be an ELF file,
// and, where the kernel tells, some other open file must hold it: a write
// lease is granted only while nobody else has the file open, mapped or
// running. The lease is given back at once; should another process open the
// file meanwhile, the notice of the broken lease is SIGURG, which is ignored
// by default (SIGIO would end the process).
bool MayBeInUse(const std::string& hostPath) {
  const int fd = ::open(ReachablePath(hostPath).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return true;  // unreadable here: the processes tell
  char magic[4] = {};
  ssize_t n;
  do {
    n = ::pread(fd, magic, sizeof magic, 0);
  } while (n < 0 && errno == EINTR);
  bool maybe = n == static_cast<ssize_t>(sizeof magic) && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
  if (maybe && LeasesSeeReaders() && ::fcntl(fd, F_SETSIG, SIGURG) == 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    maybe = false;  // nobody else holds it
  }
  ::close(fd);
  return maybe;
}

bool SameFile(const std::string& path, const struct stat& file) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino;
}

// Does a line of /proc/<pid>/maps name the file? Each line reads
// "start-end perms offset major:minor inode path", numbers of the device in hex.
bool MapsHold(const std::string& mapsPath, const struct stat& file) {
  const int fd = ::open(mapsPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const unsigned long wantMajor = major(file.st_dev), wantMinor = minor(file.st_dev);
  const unsigned long long wantInode = static_cast<unsigned long long>(file.st_ino);
  std::string pending;
  char buffer[16384];
  bool found = false;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    size_t start = 0;
    for (size_t end; !found && (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      const char* p = pending.c_str() + start;
      // Skip the address range, permissions and offset.
      for (int field = 0; field < 3; ++field) {
        p = std::strchr(p, ' ');
        if (!p || static_cast<size_t>(p - pending.c_str()) >= end) break;
        ++p;
      }
      if (!p || static_cast<size_t>(p - pending.c_str()) >= end) continue;
      char* next = nullptr;
      const unsigned long devMajor = std::strtoul(p, &next, 16);
      if (*next != ':') continue;
      const unsigned long devMinor = std::strtoul(next + 1, &next, 16);
      const unsigned long long inode = std::strtoull(next, nullptr, 10);
      found = inode == wantInode && devMajor == wantMajor && devMinor == wantMinor;
    }
    if (found) break;
    pending.erase(0, start);
  }
  ::close(fd);
  return found;
}

}  // namespace

bool FileInUse(const std::string& hostPath) {
  struct stat file;
  if (::stat(ReachablePath(hostPath).c_str(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_size < 4) return false;
  if (!MayBeInUse(hostPath)) return false;
  for (const MachineProcess& process : MachineProcesses()) {
    if (SameFile(process.procDir + "/exe", file) || MapsHold(process.procDir + "/maps", file)) return true;
  }
  return false;
}

bool FolderInUse(const std::string& hostPath) {
  struct stat folder;
  if (::stat(ReachablePath(hostPath).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return false;
  for (const MachineProcess& process : MachineProcesses()) {
    if (SameFile(process.procDir + "/cwd", folder)) return true;
  }
  return false;
}

}  // namespace win32
