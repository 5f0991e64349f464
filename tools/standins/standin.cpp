// A stand-in for one of the product's programs (launch.exe, unins.exe,
// ravlo.exe). It records how it was started and ends, or keeps running.
//
// Each start appends one line to "<program>.starts" beside the executable
// (<program> is the executable's own file name, e.g. "launch.exe.starts"):
//
//   {"program":"launch.exe","pid":4242,"args":["--a","b c"],
//    "cwd":"/host/dir","cwdWindows":"C:\\dir","show":0}
//
// (one line; cwdWindows is the working directory as the emulated machine
// names it: under $WIN32_MACHINE_ROOT/drive_x it is X:\..., else Z:\...;
// "show" is the show command the starter asked for, WIN32_SHOW_COMMAND in the
// environment, and null when the program was not started that way).
//
// It keeps running until killed when given "--stay", or when a file
// "<stem>.stay" lies beside it (for ravlo.exe: "ravlo.stay"); then, when its
// standard output is a pipe, it writes "staying" and a newline there once the
// line is recorded. "--exit=N" makes it end with exit code N.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string SelfPath() {
  std::vector<char> buffer(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  return n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
}

// The show command from the starter, as a JSON number, or null.
std::string ShowCommand() {
  const char* show = std::getenv("WIN32_SHOW_COMMAND");
  if (show == nullptr || *show == '\0') return "null";
  return std::to_string(std::atoi(show));
}

std::string CurrentDir() {
  std::vector<char> buffer(4096);
  return ::getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string();
}

// The Windows name of a host directory on the emulated machine.
std::string WindowsName(const std::string& host) {
  std::string drive = "Z:";
  std::string rest = host;
  const char* root = std::getenv("WIN32_MACHINE_ROOT");
  if (root && *root) {
    std::string prefix = std::string(root);
    while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
    prefix += "/drive_";
    if (host.compare(0, prefix.size(), prefix) == 0 && host.size() > prefix.size() &&
        (host.size() == prefix.size() + 1 || host[prefix.size() + 1] == '/')) {
      drive = std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(host[prefix.size()])))) + ":";
      rest = host.substr(prefix.size() + 1);
    }
  }
  if (rest.empty()) rest = "/";
  for (char& c : rest) {
    if (c == '/') c = '\\';
  }
  return drive + rest;
}

bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

void AppendLine(const std::string& path, const std::string& line) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    return;
  }
  ::flock(fd, LOCK_EX);
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string self = SelfPath();
  const size_t slash = self.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : self.substr(0, slash);
  const std::string program = slash == std::string::npos ? self : self.substr(slash + 1);
  const size_t dot = program.find_last_of('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? program : program.substr(0, dot);

  bool stay = FileExists(dir + "/" + stem + ".stay");
  int exitCode = 0;
  std::string args;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--stay") == 0) stay = true;
    if (std::strncmp(argv[i], "--exit=", 7) == 0) exitCode = std::atoi(argv[i] + 7);
    args += (i > 1 ? "," : "") + JsonString(argv[i]);
  }
  const std::string cwd = CurrentDir();
  const std::string line = "{\"program\":" + JsonString(program) + ",\"pid\":" + std::to_string(::getpid()) +
                           ",\"args\":[" + args + "],\"cwd\":" + JsonString(cwd) +
                           ",\"cwdWindows\":" + JsonString(WindowsName(cwd)) + ",\"show\":" + ShowCommand() + "}\n";
  AppendLine(dir + "/" + program + ".starts", line);

  if (stay) {
    // A starter that reads our output through a pipe learns that we are up.
    struct stat out;
    if (::fstat(STDOUT_FILENO, &out) == 0 && S_ISFIFO(out.st_mode)) {
      const char ready[] = "staying\n";
      if (::write(STDOUT_FILENO, ready, sizeof ready - 1) < 0) std::perror("stdout");
    }
    for (;;) ::pause();  // until a signal ends us
  }
  return exitCode;
}
