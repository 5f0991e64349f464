// The running processes of this machine: the host processes whose
// environment names the same WIN32_MACHINE_ROOT as ours (on the default
// machine: names none), and the calling process itself. The process snapshot
// lists them and the file calls ask them whether a file is in use.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace win32 {

struct MachineProcess {
  pid_t pid = 0;
  std::string procDir;  // "/proc/<pid>"
};

// The processes of this machine, the calling process first. A process that
// has ended but is not reaped yet may be among them (its /proc state says
// so). Membership is read from a process's environment once and kept while
// the process is the same one: same pid and /proc entry, same executable
// (a process that starts another program may name another machine).
std::vector<MachineProcess> MachineProcesses();

}  // namespace win32
