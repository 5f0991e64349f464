// The product's programs as real processes in the end-to-end tests: started
// with their output going to a log file, awaited with a time-out, killed and
// reaped when the object goes; and a sweep that ends whatever else was
// started under the test's machine root (programs the programs started).
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

class ProgramProcess {
 public:
  ProgramProcess() = default;
  ~ProgramProcess();
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;

  // Starts executable (a host path) with args in cwd (empty: ours), its
  // standard output and error appended to outputFile. False when it cannot
  // be started.
  bool Start(const std::string& executable, const std::vector<std::string>& args, const std::string& cwd,
             const std::string& outputFile);

  pid_t Pid() const { return pid_; }
  bool Running() const;
  // Waits up to timeoutMs for the end; the exit code (128 + signal when it
  // was killed), or -1 when it is still running.
  int WaitExit(int timeoutMs);
  // What the program printed so far.
  std::string Output() const;

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  bool reaped_ = false;
  int status_ = -1;
  std::string output_file_;
};

// Kills every process whose environment names this machine root (except
// ours and those in `spare`: the service, the X server) and reaps those that
// are our children. Gives how many there were.
int KillMachineProcesses(const std::string& machineRoot, const std::vector<pid_t>& spare);

// Pids of the processes of this machine root whose executable's file name is
// `name` ("update.exe").
std::vector<pid_t> MachineProcessesNamed(const std::string& machineRoot, const std::string& name);

}  // namespace e2e
