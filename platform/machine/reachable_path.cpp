#include "reachable_path.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>

namespace win32 {

namespace {

// Room left for "/proc/self/fd/<n>/" before the rest of the path.
constexpr size_t kLongestDirect = PATH_MAX - 64;

}  // namespace

ReachablePath::ReachablePath(const std::string& hostPath) : path_(hostPath) {
  if (hostPath.size() < kLongestDirect || hostPath.empty() || hostPath[0] != '/') return;
  // Opens folder after folder until what is left fits. A folder that cannot
  // be opened ends the walk there: any call then fails as the host resolves
  // that name (a missing folder, a file where a folder should be).
  folder_ = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) return;
  size_t at = 1;  // start of the rest, after its "/"
  while (hostPath.size() - at >= kLongestDirect) {
    const size_t slash = hostPath.find('/', at);
    if (slash == std::string::npos) break;
    const std::string name = hostPath.substr(at, slash - at);
    int next;
    do {
      next = name.empty() ? ::dup(folder_) : ::openat(folder_, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (next < 0 && errno == EINTR);
    if (next < 0) {
      path_ = "/proc/self/fd/" + std::to_string(folder_) + "/" + name + "/.";
      return;
    }
    ::close(folder_);
    folder_ = next;
    at = slash + 1;
  }
  path_ = "/proc/self/fd/" + std::to_string(folder_) + "/" + hostPath.substr(at);
}

ReachablePath::~ReachablePath() {
  if (folder_ >= 0) ::close(folder_);
}

}  // namespace win32
