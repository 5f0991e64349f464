/*
 * Tracks one process behind a handle and works out when it ends and with what exit code. HasEnded
 * is the central test: it watches the process through a pidfd when one could be opened, or else
 * through kill and /proc, and once the process has ended it reaps it if it is our child. Wait,
 * Kill and ExitCode are built on HasEnded. A process-wide map of exit codes lets a handle whose
 * child was already reaped by another handle, or by the background reaper, still report the right
 * code.
 */
#include "process_object.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <chrono>
#include <map>
#include <thread>

#include "win32_process.h"

namespace win32 {

namespace {

// Exit codes of children reaped by one handle, for the other handles of the
// same child that come to ask later.
struct ReapedChildren {
  std::mutex lock;
  std::map<pid_t, DWORD> exitCodes;
};

ReapedChildren& Reaped() {
  // The table is never deleted, so detached reaper threads can still record codes while the
  // process is exiting.
  static ReapedChildren* reaped = new ReapedChildren;  // lives to process exit
  return *reaped;
}

void RememberExitCode(pid_t pid, DWORD code) {
  std::lock_guard<std::mutex> guard(Reaped().lock);
  // A later entry for the same pid overwrites the earlier one, since pids can be reused.
  Reaped().exitCodes[pid] = code;
}

bool RecalledExitCode(pid_t pid, DWORD* code) {
  std::lock_guard<std::mutex> guard(Reaped().lock);
  auto it = Reaped().exitCodes.find(pid);
  if (it == Reaped().exitCodes.end()) return false;
  *code = it->second;
  return true;
}

// Normal exit gives its status, for example exit(3) gives 3. Death by a signal gives 128 plus the
// signal number, for example SIGTERM (15) gives 143. Any other status gives 0.
DWORD ExitCodeOfStatus(int status) {
  if (WIFEXITED(status)) return static_cast<DWORD>(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return 128u + static_cast<DWORD>(WTERMSIG(status));
  return 0;
}

// Returns -1 when the syscall fails; the constructor then treats the object as having no pidfd.
int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// A process without a pidfd: gone, or left as a zombie.
bool ProcessGone(pid_t pid) {
  // ESRCH means no such process. Other failures, such as EPERM for a process that is not ours,
  // fall through to the /proc check.
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return true;
  char buffer[512] = {0};
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  std::string stat(buffer, n);
  // The command name sits in parentheses and may itself contain ')', so the last one is used; the
  // state letter is two characters after it. For example, in "123 (a b) Z", the character at close
  // + 2 is 'Z'. A missing file counts as gone; text that cannot be parsed counts as running.
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() &&
         (stat[close + 2] == 'Z' || stat[close + 2] == 'X');
}

}  // namespace

ProcessObject::ProcessObject(pid_t pid, int pidfd, bool child, DWORD access)
    : pid_(pid), pidfd_(pidfd), child_(child), access_(access) {}

ProcessObject::~ProcessObject() {
  // A child that has ended was already reaped by HasEnded; one still running is handed to a
  // background reaper so it is not left as a zombie.
  if (child_ && !HasEnded()) ReapWhenEnded(pid_);
  if (pidfd_ >= 0) ::close(pidfd_);
}

void ProcessObject::ReapIfChild() {
  // lock_ held by the caller.
  if (!child_ || reaped_) return;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  // If r is 0, the child is not yet waitable, so reaped_ stays false and the next HasEnded tries
  // again.
  if (r == pid_) {
    reaped_ = true;
    exitCode_ = ExitCodeOfStatus(status);
    // Kill's requested code replaces 128 + 9 only when the child really died of SIGKILL.
    if (killed_ && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) exitCode_ = killCode_;
    RememberExitCode(pid_, exitCode_);
  } else if (r < 0) {
    // Reaped elsewhere (another handle, or its starter).
    reaped_ = true;
    DWORD code = 0;
    if (RecalledExitCode(pid_, &code)) exitCode_ = code;
    else if (killed_) exitCode_ = killCode_;
  }
}

bool ProcessObject::HasEnded() {
  std::lock_guard<std::mutex> guard(lock_);
  // ended_ latches: once it is true, the process is never polled again.
  if (!ended_) {
    if (pidfd_ >= 0) {
      struct pollfd p = {pidfd_, POLLIN, 0};
      // A pidfd becomes readable when the process exits; a timeout of 0 makes this a non-blocking
      // check.
      ended_ = ::poll(&p, 1, 0) > 0;
    } else {
      ended_ = ProcessGone(pid_);
    }
  }
  if (ended_) ReapIfChild();
  return ended_;
}

bool ProcessObject::Wait(DWORD timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const bool forever = timeoutMs == INFINITE;
  const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
  for (;;) {
    if (HasEnded()) return true;
    long remaining = -1;
    if (!forever) {
      remaining = static_cast<long>(
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
      if (remaining <= 0) return false;
    }
    if (pidfd_ >= 0) {
      struct pollfd p = {pidfd_, POLLIN, 0};
      // An INFINITE wait polls in slices of 1000000 ms and goes round the loop again after each
      // one.
      const int slice = remaining < 0 || remaining > 1000000 ? 1000000 : static_cast<int>(remaining);
      ::poll(&p, 1, slice);  // EINTR and time-outs go round the loop again
    } else {
      // No pidfd on this kernel: look again every few milliseconds.
      long step = remaining < 0 || remaining > 10 ? 10 : remaining;
      // For example, with 4 ms remaining it sleeps 4 ms, not 10.
      std::this_thread::sleep_for(std::chrono::milliseconds(step));
    }
  }
}

int ProcessObject::Kill(UINT exitCode) {
  // This runs before lock_ is taken, because HasEnded locks lock_ itself and std::mutex is not
  // recursive.
  if (HasEnded()) return ESRCH;
  std::lock_guard<std::mutex> guard(lock_);
  int rc = pidfd_ >= 0 ? static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd_, SIGKILL, nullptr, 0))
                       : ::kill(pid_, SIGKILL);
  if (rc != 0) return errno;
  // Only the first successful Kill sets the code; later calls keep it.
  if (!killed_) {
    killed_ = true;
    killCode_ = exitCode;
  }
  return 0;
}

DWORD ProcessObject::ExitCode() {
  if (!HasEnded()) return STILL_ACTIVE;
  std::lock_guard<std::mutex> guard(lock_);
  if (child_) return exitCode_;
  // The exit status of a process that is not our child cannot be read, so it reports 0 unless we
  // killed it.
  return killed_ ? killCode_ : 0;
}

HANDLE WrapStartedProcess(pid_t pid) {
  return RegisterHandle(std::make_shared<ProcessObject>(pid, PidfdOpen(pid), true, PROCESS_ALL_ACCESS));
}

void ReapWhenEnded(pid_t pid) {
  // The blocking waitpid runs on a detached thread; the code is remembered for any handle that
  // asks later.
  std::thread([pid] {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r == pid) RememberExitCode(pid, ExitCodeOfStatus(status));
  }).detach();
}

}  // namespace win32
