// What a program learns at start-up from its starter: the command line
// after its name and the show command (Windows' start-up information).
#pragma once

#include <string>
#include <vector>

namespace win32 {

// The command line of arguments, each quoted by the Windows rules when it
// needs to be, so that the Windows splitting rules give them back.
std::wstring JoinCommandLine(const std::vector<std::wstring>& arguments);

// The show command the starter asked for (WIN32_SHOW_COMMAND in the
// environment, set by ShellExecuteW), or `fallback`.
int StartupShowCommand(int fallback);

}  // namespace win32
