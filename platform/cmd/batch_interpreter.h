// The machine's command interpreter for batch files (cmd.exe's part that the
// programs here need). ShellExecuteW / ShellExecuteExW run a .bat or .cmd
// file through the host program cmd.exe (platform/cmd), which calls
// RunBatchFile; see batch_host.h for how that program is found.
//
// The file is read a line at a time, as cmd reads it: each line is read
// afresh from the byte offset where the one before ended, in the machine's
// OEM code page, so a batch changed while it runs runs the changed text from
// that offset on. A file that has become shorter than the offset ends the
// batch; one that is gone ends it with "The batch file cannot be found."
// (what a batch whose last line is "del %0" says, as on Windows). Lines end
// with CR LF (a lone LF too); a line ends at a NUL character, and a line
// longer than 8191 characters (cmd's limit, also after the percent
// expansion) ends the batch with "The input line is too long.".
// "@" before a command is dropped; "rem" and lines that start with ":"
// (labels) do nothing. Percent signs as cmd expands them in a batch file:
// %0 is the batch path as started, in double quotes; %1 to %9 and %* its
// parameters; %% a percent sign; %NAME% the environment variable (names
// in any case; CD and ERRORLEVEL as cmd defines them), nothing when it is
// undefined; a lone percent sign is dropped.
//
// Commands:
//   ping -n N 127.0>nul      a wait of N-1 seconds (loopback addresses only;
//                            without -n, 4 echoes as ping sends)
//   copy [/y] "src" "dst"    overwrites dst (a folder dst gets src's name);
//                            makes no folders; a copy onto a running program
//                            fails, as on Windows, and the batch goes on
//   move [/y] "src" "dst"    a file renamed over dst in one step (copied and
//                            removed when dst is on another drive)
//   rd [/s] [/q] "dir"       (also rmdir) with /s the whole tree
//   del [/f] [/q] "file"...  (also erase) %0 deletes the running batch
//   C:                       drive change: to the drive's current directory
//   cd [/d] path             (also chdir) unquoted to the end of the line,
//                            blanks allowed; a path on another drive sets
//                            that drive's current directory only, unless /d
//   "program" [parameters]   started in the current directory and waited
//                            for, GUI programs too; ERRORLEVEL is its exit code
//   start "title" "program" [parameters]
//                            started without waiting (also start "program"
//                            or start program; /b, /min, /max ignored, /wait
//                            waits)
//   pause                    waits for a key. A batch started by
//                            ShellExecute has a console of its own that
//                            nobody sees (hidden or not, no key ever comes
//                            here): pause says so in the error output (the
//                            machine's batch.log) and waits until the
//                            interpreter is ended. On a terminal it reads a
//                            line; with input that is not a console (as
//                            "cmd < nul") it returns at once.
//   goto label, :label       jumps: the label is searched from the line after
//                            the goto to the end of the file, then from its
//                            start; a missing label ends the batch
//   if [not] errorlevel N command
//                            runs command when ERRORLEVEL >= N (or not);
//                            chains ("if errorlevel 0 if errorlevel 1 ...")
//                            are read in one pass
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
// ERRORLEVEL is set by find (0/1), copy and move (0/1), a program waited for
// (its exit code) and an unknown command (9009); the interpreter's exit code
// is the final ERRORLEVEL (modulo 256: host exit statuses have 8 bits).
// Any other command (or form of one) is reported on the error output with
// the batch path and line number and skipped; the batch goes on, as cmd would.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "batch_script.h"
#include "win32_types.h"

namespace win32 {

// What the interpreter's input is, for pause.
enum class BatchConsole {
  kNone,      // not a console ("cmd < nul"): pause returns at once
  kTerminal,  // a terminal: pause reads a line
  kUnseen,    // the console of a batch started by ShellExecute: no key comes
};

// What the interpreter does beyond reading and writing files: waits,
// programs, keys. The defaults do it for real; a test or a fuzz target puts
// harmless ones in place.
class BatchEffects {
 public:
  virtual ~BatchEffects() = default;
  // ping's wait.
  virtual void Wait(unsigned long milliseconds);
  // Starts the program (a Windows path) with its parameters in the current
  // directory; when `wait`, until it has ended, with its exit code in
  // *exitCode. False, with the Windows error in *error, when it cannot start.
  virtual bool Start(const std::wstring& program, const std::wstring& parameters, bool wait, DWORD* exitCode,
                     DWORD* error);
  // pause: returns once a key came (never, for an unseen console).
  virtual void WaitForKey(BatchConsole console);
  // Whether a command may use the file or folder at this Windows path (change
  // it, copy or move it, make it the current directory); a refused one fails
  // as access denied.
  virtual bool MayChange(const std::wstring& path);
};

struct BatchOptions {
  BatchConsole console = BatchConsole::kNone;
  BatchEffects* effects = nullptr;  // null: the real ones
  size_t maxLines = 0;              // lines run before the batch is ended; 0: no limit, as cmd
};

// Runs the batch file to its end. batchPath is the file's Windows path as
// started (it becomes %0); parameters become %1 and on. Normal output goes to
// `output`, reports to `errors`. Returns the final ERRORLEVEL, or 1 when the
// file cannot be read.
int RunBatchFile(const std::wstring& batchPath, const std::vector<std::wstring>& parameters, FILE* output,
                 FILE* errors, const BatchOptions& options = BatchOptions());

class BatchInterpreter {
 public:
  BatchInterpreter(const std::wstring& batchPath, const std::vector<std::wstring>& parameters, FILE* output,
                   FILE* errors, const BatchOptions& options = BatchOptions());

  // Checks that the file can be opened for reading; false (reported) when
  // it cannot.
  bool Open();
  // Runs the batch, reading it line by line; the final ERRORLEVEL.
  int Run();

 private:
  // What to do after a line: the next one, a jump, or the end.
  struct Flow {
    enum Kind { kNext, kJump, kEnd } kind = kNext;
    unsigned long long offset = 0;  // a jump: where the line after the label starts
    size_t lineNumber = 0;          // and the label's line number
  };

  // Reads the line at offset_ and moves past it; false (reported where cmd
  // reports) at the end of the batch.
  bool ReadLine(std::wstring* line);
  Flow RunLine(const std::wstring& line);
  // The command that starts at `from` in the line (chained conditions are
  // read in place, without copies of the rest of the line).
  Flow RunCommand(const std::wstring& line, size_t from);
  std::wstring ExpandLine(const std::wstring& line) const;
  bool Variable(const std::wstring& name, std::wstring* value) const;
  Flow RunGoto(const std::vector<std::wstring>& tokens);
  void RunPipeline(const std::vector<std::wstring>& segments);
  void RunSimple(const std::wstring& command, const Redirections& redirections);

  // Commands (batch_commands.cpp).
  void Ping(const std::vector<std::wstring>& tokens);
  void Copy(const std::vector<std::wstring>& tokens, const Redirections& redirections);
  void Move(const std::vector<std::wstring>& tokens, const Redirections& redirections);
  void Start(const std::wstring& rest, const Redirections& redirections);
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
  // A report about the batch file itself, without a line number.
  void ReportOnFile(const std::wstring& message);
  void NotSupported(const std::wstring& command);

  const std::wstring batchPath_;
  const std::vector<std::wstring> parameters_;
  FILE* const output_;
  FILE* const errors_;
  const BatchConsole console_;
  const size_t maxLines_;
  BatchEffects defaultEffects_;
  BatchEffects* const effects_;
  std::wstring filePath_;           // the batch's full path, for reading it again
  unsigned long long offset_ = 0;  // where the next line starts
  size_t lineNumber_ = 0;          // 1-based number of the line being run
  int errorLevel_ = 0;
  wchar_t drive_ = L'C';
  std::map<wchar_t, std::wstring> driveDirectories_;
};

}  // namespace win32
