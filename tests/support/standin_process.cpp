#include "standin_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace testsupport {

namespace {

std::vector<char*> Argv(std::vector<std::string>& strings) {
  std::vector<char*> argv;
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
    if (text.find('\n') != std::string::npos) break;
  }
  return text;
}

}  // namespace

std::string CopyStandin(const std::string& program, const std::string& hostDir, const std::string& name) {
  std::filesystem::create_directories(hostDir);
  const std::string target = hostDir + "/" + (name.empty() ? program : name);
  std::filesystem::copy_file(std::string(RAVLO_DIST_DIR) + "/" + program, target,
                             std::filesystem::copy_options::overwrite_existing);
  return target;
}

StandinProcess::~StandinProcess() {
  if (pid_ <= 0) return;
  // Through the pidfd: the pid may have been reaped elsewhere and reused.
  if (pidfd_ >= 0) {
    ::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0);
    ::close(pidfd_);
  }
  if (child_ && !reaped_) {
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

bool StandinProcess::Start(const std::string& executable, const std::vector<std::string>& args,
                           const std::string& cwd, bool awaitStay) {
  std::vector<std::string> strings{executable};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv = Argv(strings);

  int pipeFds[2] = {-1, -1};
  if (awaitStay && ::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  if (awaitStay) posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (awaitStay) ::close(pipeFds[1]);
  if (rc != 0) {
    if (awaitStay) ::close(pipeFds[0]);
    return false;
  }
  pid_ = pid;
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  child_ = true;
  if (!awaitStay) return true;
  const std::string said = ReadAll(pipeFds[0]);
  ::close(pipeFds[0]);
  return said == "staying\n";
}

bool StandinProcess::StartDetached(const std::string& executable, const std::vector<std::string>& args) {
  // sh starts the stand-in in the background, prints its pid and ends; the
  // stand-in is left to the system's reaper.
  std::vector<std::string> strings{"/bin/sh", "-c", "\"$@\" >/dev/null 2>&1 </dev/null & echo $!", "sh", executable};
  strings.insert(strings.end(), args.begin(), args.end());
  std::vector<char*> argv = Argv(strings);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  pid_t shell = -1;
  const int rc = ::posix_spawn(&shell, "/bin/sh", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    return false;
  }
  const std::string said = ReadAll(pipeFds[0]);
  ::close(pipeFds[0]);
  int status;
  while (::waitpid(shell, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = static_cast<pid_t>(std::atoi(said.c_str()));
  child_ = false;
  if (pid_ > 0) pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  return pid_ > 0 && pidfd_ >= 0;
}

int StandinProcess::WaitExit() {
  if (!child_ || reaped_) return -1;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  reaped_ = true;
  if (r != pid_) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool ProcessRunning(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' && text[close + 2] != 'X';
}

}  // namespace testsupport
