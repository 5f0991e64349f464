// Runs build/bin/reg as a child process over the test's machine root (the
// environment's WIN32_MACHINE_ROOT) and collects its output.
#pragma once

#include <sys/wait.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace registrytest {

struct RegResult {
  int exitCode = -1;
  std::string out;  // standard output and standard error, in order
};

inline RegResult RunReg(const std::vector<std::string>& args) {
  RegResult result;
  std::vector<std::string> argv{RAVLO_BUILD_DIR "/bin/reg"};
  argv.insert(argv.end(), args.begin(), args.end());
  const int status = testsupport::RunProgram(argv, &result.out, -1, true);
  if (status >= 0 && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace registrytest
