// Running a host program to its end and collecting what it prints.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Runs args[0] (a path) with the arguments, its standard input the null
// device, and appends its standard output (with standard error too when
// withErrors) to *output. Gives the wait status; -1 when it cannot start or
// runs longer than timeoutMs (it is killed then). A timeoutMs below 0 waits
// for as long as it runs.
int RunProgram(const std::vector<std::string>& args, std::string* output, int timeoutMs,
               bool withErrors = false);

}  // namespace testsupport
