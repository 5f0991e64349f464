// The kernel object behind a process handle, for the units of the layer that
// start processes (ShellExecuteExW and friends): they wrap the started pid
// with WrapStartedProcess and hand the HANDLE out.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>

#include "kernel_object.h"
#include "win32_types.h"

namespace win32 {

class ProcessObject : public KernelObject {
 public:
  // pidfd: an open pidfd of the process (owned), or -1 when none could be
  // had (then the process is watched through kill(pid, 0)).
  // child: the process is a child of ours and is reaped once it has ended.
  ProcessObject(pid_t pid, int pidfd, bool child, DWORD access);
  ~ProcessObject() override;
  ProcessObject(const ProcessObject&) = delete;
  ProcessObject& operator=(const ProcessObject&) = delete;

  bool Wait(DWORD timeoutMs) override;

  pid_t Pid() const { return pid_; }
  DWORD Access() const { return access_; }
  // True once the process has ended (reaps a child that has).
  bool HasEnded();
  // 0 or the errno of a failed kill.
  int Kill(UINT exitCode);
  // STILL_ACTIVE while running, otherwise the exit code as far as known.
  DWORD ExitCode();

 private:
  void ReapIfChild();

  const pid_t pid_;
  const int pidfd_;
  const bool child_;
  const DWORD access_;
  std::mutex lock_;
  bool ended_ = false;
  bool reaped_ = false;
  DWORD exitCode_ = 0;
  bool killed_ = false;
  UINT killCode_ = 0;
};

// A handle (PROCESS_ALL_ACCESS) for a child process this program has just
// started. The child is reaped when a wait sees it end or the last handle
// goes away, so it never lingers as a zombie.
HANDLE WrapStartedProcess(pid_t pid);

// Reaps a child of ours in the background once it ends, for a started
// process whose handle is not handed out.
void ReapWhenEnded(pid_t pid);

}  // namespace win32
