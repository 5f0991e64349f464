/*
 * Starts programs with posix_spawn and follows each one through a pidfd. Polling, waiting and the
 * destructor's kill then act on that exact process, even after its pid could be reused. WaitExit
 * reaps the child once and caches its status, and the destructor then skips the kill and the wait.
 * The machine sweep finds processes by the exact WIN32_MACHINE_ROOT entry in /proc/<pid>/environ.
 * It kills them through a pidfd opened before the environment is checked again.
 */
#include "program_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace e2e {

namespace {

// A missing or unreadable file gives an empty string.
std::string ReadProcFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// True when the process's environment holds WIN32_MACHINE_ROOT=root.
bool OfMachine(pid_t pid, const std::string& root) {
  // Only a whole entry equal to the wanted one matches; a longer root that starts with this one
  // does not.
  const std::string wanted = "WIN32_MACHINE_ROOT=" + root;
  const std::string environment = ReadProcFile("/proc/" + std::to_string(pid) + "/environ");
  size_t start = 0;
  while (start < environment.size()) {
    size_t end = environment.find('\0', start);
    // The last entry may lack a closing NUL.
    if (end == std::string::npos) end = environment.size();
    if (environment.compare(start, end - start, wanted) == 0) return true;
    start = end + 1;
  }
  return false;
}

std::vector<pid_t> MachinePids(const std::string& root) {
  std::vector<pid_t> pids;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return pids;
  while (dirent* entry = ::readdir(proc)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // Skips non-numeric /proc entries such as "self" and the test process itself.
    if (end == entry->d_name || *end != 0 || pid == ::getpid()) continue;
    if (OfMachine(static_cast<pid_t>(pid), root)) pids.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(proc);
  return pids;
}

}  // namespace

ProgramProcess::~ProgramProcess() {
  // Nothing was started, because Start failed or was never called.
  if (pid_ <= 0) return;
  // The kill goes through the pidfd, not the pid, so a process that later took the pid is not hit.
  // The waitpid below then reaps the child so no zombie stays.
  if (!reaped_ && pidfd_ >= 0) ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
  if (!reaped_) {
    int status;
    // Retries only when interrupted by a signal.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (pidfd_ >= 0) ::close(pidfd_);
}

bool ProgramProcess::Start(const std::string& executable, const std::vector<std::string>& args,
                           const std::string& cwd, const std::string& outputFile) {
  std::vector<std::string> strings{executable};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into `strings`, which must stay alive until posix_spawn returns.
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  output_file_ = outputFile;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Opened for append, so later runs with the same file name add to it. The dup2 comes after the
  // open, so stderr joins the same file.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // On failure pid_ stays -1, and the destructor and the queries then treat the object as never
  // started.
  if (rc != 0) return false;
  pid_ = pid;
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  return true;
}

bool ProgramProcess::Running() const {
  if (pid_ <= 0 || reaped_) return false;
  // A pidfd turns readable when the process ends, so a zero-wait poll returning 0 means it is
  // still running.
  pollfd p = {pidfd_, POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

int ProgramProcess::WaitExit(int timeoutMs) {
  if (pid_ <= 0) return -1;
  if (!reaped_) {
    // The deadline is fixed once, so retries after EINTR do not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p = {pidfd_, POLLIN, 0};
      // A passed deadline polls once without waiting, so timeoutMs 0 is a plain check.
      const int ready = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
      if (ready > 0) break;
      // On time-out the child stays unreaped; a later WaitExit or the destructor reaps it.
      if (ready == 0) return -1;
      if (errno != EINTR) return -1;
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    // A signal maps as a shell does: SIGKILL (9) gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Once reaped, every later call returns the cached status at once.
  return status_;
}

// Reads the whole file anew each time, including what earlier runs appended to it.
std::string ProgramProcess::Output() const { return output_file_.empty() ? "" : ReadProcFile(output_file_); }

int KillMachineProcesses(const std::string& machineRoot, const std::vector<pid_t>& spare) {
  int count = 0;
  // A killed program cannot start more; two sweeps catch one started
  // between the listing and the kill.
  for (int sweep = 0; sweep < 2; ++sweep) {
    for (pid_t pid : MachinePids(machineRoot)) {
      if (std::find(spare.begin(), spare.end(), pid) != spare.end()) continue;
      const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
      if (pidfd < 0) continue;
      // Checked again through the open pidfd, so the signal goes to the process just checked and
      // not to one that took its pid since the listing.
      if (OfMachine(pid, machineRoot)) {
        ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
        ++count;
        int status;
        // Our own children are reaped here; others go to their parents.
        if (::waitpid(pid, &status, 0) < 0) {
          // For a process that is not our child, waits up to 5 s for its pidfd to show that it has
          // ended.
          pollfd p = {pidfd, POLLIN, 0};
          ::poll(&p, 1, 5000);
        }
      }
      ::close(pidfd);
    }
  }
  return count;
}

std::vector<pid_t> MachineProcessesNamed(const std::string& machineRoot, const std::string& name) {
  std::vector<pid_t> found;
  for (pid_t pid : MachinePids(machineRoot)) {
    char target[4096];
    // readlink adds no NUL, so only the n bytes it returns are used; n <= 0 skips processes that
    // are gone or unreadable.
    const ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    std::string exe(target, static_cast<size_t>(n));
    const std::string deleted = " (deleted)";
    // A running executable that was removed or replaced shows as "<path> (deleted)"; the suffix is
    // cut so the name still matches.
    if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
      exe.resize(exe.size() - deleted.size());
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole string is compared.
    if (exe.substr(exe.rfind('/') + 1) == name) found.push_back(pid);
  }
  return found;
}

}  // namespace e2e
