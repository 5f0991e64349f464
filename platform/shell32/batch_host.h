// Where the machine's command interpreter lives: the host program cmd.exe
// (platform/cmd) that runs batch files for ShellExecuteW / ShellExecuteExW.
#pragma once

#include <string>

namespace win32 {

// Does the Windows path name a batch file (".bat" or ".cmd", any case)?
bool IsBatchFileName(const std::wstring& path);

// Host path of the interpreter: "cmd.exe" beside the running program when
// one lies there, else the one the build made (its path is compiled in, so a
// program copied anywhere on the machine, even under C:\Program Files (x86),
// still finds it). Empty when neither exists.
std::string BatchInterpreterHostPath();

}  // namespace win32
