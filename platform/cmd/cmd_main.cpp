// cmd.exe: the machine's command interpreter, as far as batch files go.
//
//   cmd.exe /c <batch file> [parameters]
//
// The batch file is a Windows path of the machine; the parameters (one text
// or several words) become %1 and on, split as cmd splits them. The exit
// code is the batch's final ERRORLEVEL. See batch_interpreter.h.
//
// Its input decides what pause does: a terminal gives keys; a batch that
// ShellExecute started (WIN32_CONSOLE=1 in its environment) has a console of
// its own that nobody sees, so no key ever comes; any other input is not a
// console ("cmd < nul") and pause returns at once.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "batch_interpreter.h"
#include "batch_script.h"
#include "host_text.h"

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "/c") != 0 && std::strcmp(argv[1], "/C") != 0)) {
    std::fputs("usage: cmd.exe /c <batch file> [parameters]\n", stderr);
    return 1;
  }
  std::wstring batch = win32::WideFromHostUtf8(argv[2]);
  if (batch.size() >= 2 && batch.front() == L'"' && batch.back() == L'"') batch = batch.substr(1, batch.size() - 2);
  std::wstring parameters;
  for (int i = 3; i < argc; ++i) parameters += (i > 3 ? L" " : L"") + win32::WideFromHostUtf8(argv[i]);
  win32::BatchOptions options;
  const char* console = std::getenv("WIN32_CONSOLE");
  if (::isatty(0))
    options.console = win32::BatchConsole::kTerminal;
  else if (console != nullptr && std::strcmp(console, "1") == 0)
    options.console = win32::BatchConsole::kUnseen;
  return win32::RunBatchFile(batch, win32::CommandTokens(parameters), stdout, stderr, options);
}
