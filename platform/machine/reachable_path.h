// A host path in a form every system call takes. Windows paths through the
// \\?\ prefix may be longer than the host's PATH_MAX; such a path is reached
// through a descriptor of a folder on its way, held while the object lives,
// as "/proc/self/fd/<n>/<rest>". A shorter path is used as it is.
#pragma once

#include <string>

namespace win32 {

class ReachablePath {
 public:
  explicit ReachablePath(const std::string& hostPath);
  ~ReachablePath();
  ReachablePath(const ReachablePath&) = delete;
  ReachablePath& operator=(const ReachablePath&) = delete;

  const char* c_str() const { return path_.c_str(); }
  const std::string& str() const { return path_; }

 private:
  int folder_ = -1;
  std::string path_;
};

}  // namespace win32
