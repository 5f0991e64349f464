#include "win32_debug.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "host_text.h"
#include "machine.h"

void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  std::string line = "[" + std::to_string(::getpid()) + "] " + win32::HostUtf8(text);
  if (line.back() != '\n') line += '\n';
  // One append of the whole line: lines of threads and processes never mix.
  const int fd = ::open(win32::MachinePath("debug.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t written = ::write(fd, line.data(), line.size());
  (void)written;  // a lost diagnostic has nowhere else to go
  ::close(fd);
}
