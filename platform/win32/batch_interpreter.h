// The machine's command interpreter for batch files (cmd.exe's part that the
// programs here need). ShellExecuteW / ShellExecuteExW run a .bat or .cmd
// file through the host program cmd.exe (platform/cmd), which calls
// RunBatchFile; see batch_host.h for how that program is found.
//
// The whole file is read first, in the machine's ANSI code page, so a batch
// may delete itself ("del %0") and still run to its end. Lines end with
// CR LF (a lone LF too). "@" before a command is dropped; "rem" and lines
// that start with ":" (labels) do nothing. %0 is the batch path as started,
// in double quotes; %1 to %9 and %* its parameters; %% a percent sign.
//
// Commands:
//   ping -n N 127.0>nul      a wait of N-1 seconds (loopback addresses only;
//                            without -n, 4 echoes as ping sends)
//   copy [/y] "src" "dst"    overwrites dst (a folder dst gets src's name);
//                            makes no folders; a copy onto a running program
//                            fails, as on Windows, and the batch goes on
//   rd [/s] [/q] "dir"       (also rmdir) with /s the whole tree
//   del [/f] [/q] "file"...  (also erase) %0 deletes the running batch
//   C:                       drive change: to the drive's current directory
//   cd [/d] path             (also chdir) unquoted to the end of the line,
//                            blanks allowed; a path on another drive sets
//                            that drive's current directory only, unless /d
//   "program" [parameters]   started, not waited for
//   pause                    returns at once (there is no console input)
//   goto label, :label       jumps; a missing label ends the batch
//   if [not] errorlevel N command
//                            runs command when ERRORLEVEL >= N (or not)
//   tasklist [/fi "imagename eq NAME"] [/fi "pid eq N"] [/nh]
//                            the machine's processes (CreateToolhelp32Snapshot)
//   tasklist ... | find [/i] "text"
//                            the only pipe: ERRORLEVEL 0 when a line of the
//                            list holds the text, 1 when none does
// A wait until a program has ended, as a loop:
//   :wait
//   ping -n 2 127.0>nul
//   tasklist /fi "imagename eq update.exe" | find /i "update.exe">nul
//   if not errorlevel 1 goto wait
//
// Redirections: only to the null device (">nul", "2>nul", "2>&1").
// ERRORLEVEL is set by find (0/1), copy (0/1) and an unknown command (9009);
// the interpreter's exit code is the final ERRORLEVEL (modulo 256: host
// exit statuses have 8 bits).
// Any other command (or form of one) is reported on the error output with
// the batch path and line number and skipped; the batch goes on, as cmd would.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "batch_script.h"

namespace win32 {

// Runs the batch file to its end. batchPath is the file's Windows path as
// started (it becomes %0); parameters become %1 and on. Normal output goes to
// `output`, reports to `errors`. Returns the final ERRORLEVEL, or 1 when the
// file cannot be read.
int RunBatchFile(const std::wstring& batchPath, const std::vector<std::wstring>& parameters, FILE* output,
                 FILE* errors);

class BatchInterpreter {
 public:
  BatchInterpreter(const std::wstring& batchPath, const std::vector<std::wstring>& parameters, FILE* output,
                   FILE* errors);

  // Reads the whole file; false (reported) when it cannot be read.
  bool Load();
  // Runs the lines read; the final ERRORLEVEL.
  int Run();

 private:
  // What to do after a line: the next one, a jump, or the end.
  struct Flow {
    enum Kind { kNext, kJump, kEnd } kind = kNext;
    size_t line = 0;
  };

  Flow RunLine(const std::wstring& text);
  Flow RunCommand(const std::wstring& text);
  Flow RunIf(const std::wstring& rest);
  Flow RunGoto(const std::vector<std::wstring>& tokens);
  void RunPipeline(const std::vector<std::wstring>& segments);
  void RunSimple(const std::wstring& command, const Redirections& redirections);

  // Commands (batch_commands.cpp).
  void Ping(const std::vector<std::wstring>& tokens);
  void Copy(const std::vector<std::wstring>& tokens, const Redirections& redirections);
  void RemoveDir(const std::vector<std::wstring>& tokens, const Redirections& redirections);
  void Delete(const std::vector<std::wstring>& tokens, const Redirections& redirections);
  void ChangeDrive(wchar_t letter, const Redirections& redirections);
  void ChangeDir(const std::wstring& rest, const Redirections& redirections);
  void StartProgram(const std::wstring& command, const Redirections& redirections);
  void Pause(const Redirections& redirections);
  // The process list as tasklist prints it; false (reported) for options
  // not supported here.
  bool TaskList(const std::vector<std::wstring>& tokens, std::vector<std::wstring>* lines);
  void Find(const std::vector<std::wstring>& tokens, const std::vector<std::wstring>& input,
            const Redirections& redirections);

  // The current drive's letter and directory, remembered per drive.
  void NoteCurrentDirectory();
  std::wstring CurrentDirectory() const;

  // Normal output, unless redirected to nul.
  void Print(const Redirections& redirections, const std::wstring& text);
  // A command's own error message (cmd's text), unless redirected to nul.
  void Fail(const Redirections& redirections, const std::wstring& message);
  // A report of the interpreter: always shown, with the line number.
  void Report(const std::wstring& message);
  void NotSupported(const std::wstring& command);

  const std::wstring batchPath_;
  const std::vector<std::wstring> parameters_;
  FILE* const output_;
  FILE* const errors_;
  std::vector<std::wstring> lines_;
  size_t lineNumber_ = 0;  // 1-based number of the line being run
  int errorLevel_ = 0;
  wchar_t drive_ = L'C';
  std::map<wchar_t, std::wstring> driveDirectories_;
};

}  // namespace win32
