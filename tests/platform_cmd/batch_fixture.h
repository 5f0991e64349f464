// What the batch tests share: a fresh machine, batch files written in the
// machine's code page, the interpreter run as a program, stand-in records.
#pragma once

#include <json/json.h>
#include <windows.h>

#include <string>
#include <vector>

#include "machine_root.h"

namespace batchtest {

class BatchTest : public testsupport::MachineRootTest {
 protected:
  // Host path of a Windows path on C: ("C:\\a\\b" -> <root>/drive_c/a/b).
  std::string OnC(const std::string& windowsPath) const;
  // Writes the lines, each ended by CR LF, converted from UTF-8 to the code
  // page ("UTF-8", "GBK", ...) the way a Windows program writes its batch;
  // by default the machine's own OEM code page, 936.
  void WriteBatch(const std::string& hostPath, const std::vector<std::string>& lines,
                  const std::string& codePage = "GBK") const;
  // Runs build/bin/cmd.exe /c <batch> in the test's directory; its output
  // and error output together in *output. The exit code, or -1.
  int RunInterpreter(const std::string& windowsBatchPath, std::string* output) const;
  // The lines of <root>/batch.log, where batches started through
  // ShellExecuteW report.
  std::vector<std::string> BatchLog() const;
};

// Whether the host path names a file or folder.
bool HostExists(const std::string& hostPath);

// Lines of a text that start with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix);

// Waits until the file holds at least `count` complete lines; false on timeout.
bool WaitForLines(const std::string& hostPath, size_t count, int timeoutMs);

// The JSON records of a stand-in's ".starts" file, or of browser.jsonl.
std::vector<Json::Value> JsonLines(const std::string& hostPath);

// The record whose first argument is `first` (null when none; "" finds the
// record of a start without arguments).
Json::Value RecordWithFirstArgument(const std::vector<Json::Value>& records, const std::string& first);

// Starts a batch file the way the updater does: "runas", hidden, no
// parameters, in its directory; the interpreter's process handle.
HANDLE StartBatch(const wchar_t* file, const wchar_t* directory);

}  // namespace batchtest
