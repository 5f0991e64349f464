// Running stand-in programs in tests: copies of build/dist's launch.exe,
// unins.exe and ravlo.exe started as real processes, killed and reaped when
// the test ends (also when it fails).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

// Copies the stand-in `program` ("ravlo.exe") from the build's dist folder to
// hostDir/name (name defaults to program); gives the host path of the copy.
std::string CopyStandin(const std::string& program, const std::string& hostDir, const std::string& name = "");

class StandinProcess {
 public:
  StandinProcess() = default;
  ~StandinProcess();
  StandinProcess(const StandinProcess&) = delete;
  StandinProcess& operator=(const StandinProcess&) = delete;

  // Starts executable with args in cwd (empty: ours). With awaitStay, waits
  // until the stand-in reports that it stays running (false if it ended).
  bool Start(const std::string& executable, const std::vector<std::string>& args, const std::string& cwd = "",
             bool awaitStay = false);
  // Starts it as a grandchild that is not our child (its parent ends at once).
  bool StartDetached(const std::string& executable, const std::vector<std::string>& args);

  pid_t Pid() const { return pid_; }
  // Waits for our child to end; its exit status, or -1 when it was not ours
  // to reap (already reaped elsewhere).
  int WaitExit();

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool child_ = false;
  bool reaped_ = false;
};

// True when /proc lists the process and it has not ended.
bool ProcessRunning(pid_t pid);

}  // namespace testsupport
