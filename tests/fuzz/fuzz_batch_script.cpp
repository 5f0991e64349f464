// The machine's command interpreter over any batch text, as cmd.exe would
// read it from a file. Programs are not started, waits and pauses do not
// wait, a script runs at most a few thousand lines, and it may only use
// files inside this target's own machine (every other path is refused as
// access denied): whatever the input, it ends without a sanitizer report,
// a crash or a runaway recursion.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "batch_interpreter.h"
#include "fuzz_support.h"
#include "path_map.h"
#include <windows.h>

namespace {

// The host path made absolute and its "." and ".." resolved, as text.
std::string Normalised(const std::string& path) {
  std::string absolute = path;
  if (absolute.empty() || absolute[0] != '/') {
    char current[4096];
    if (::getcwd(current, sizeof current) == nullptr) return std::string();
    absolute = std::string(current) + "/" + absolute;
  }
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= absolute.size()) {
    size_t end = absolute.find('/', start);
    if (end == std::string::npos) end = absolute.size();
    const std::string part = absolute.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string text;
  for (const std::string& part : parts) text += "/" + part;
  return text.empty() ? "/" : text;
}

class HarmlessEffects : public win32::BatchEffects {
 public:
  explicit HarmlessEffects(const std::string& root) : root_(root) {}
  void Wait(unsigned long) override {}
  bool Start(const std::wstring&, const std::wstring&, bool, DWORD* exitCode, DWORD*) override {
    *exitCode = 0;
    return true;
  }
  void WaitForKey(win32::BatchConsole) override {}
  bool MayChange(const std::wstring& path) override {
    if (path.find(L'\0') != std::wstring::npos) return false;
    std::string host;
    if (!win32::MapToHostPath(path, &host)) return false;
    const std::string normal = Normalised(host);
    return normal.compare(0, root_.size() + 1, root_ + "/") == 0;
  }

 private:
  const std::string root_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& root = fuzzsupport::RealMachineRoot();
  static FILE* nowhere = std::fopen("/dev/null", "w");
  // libFuzzer reads and writes its corpus by relative paths: the script's
  // current directory is ours only while it runs.
  static const std::string ownDirectory = [] {
    char current[4096];
    return std::string(::getcwd(current, sizeof current) != nullptr ? current : "/");
  }();
  // A small tree for the script to work on, and the batch file beside it.
  const uint8_t file[] = {'x'};
  fuzzsupport::WriteHostFile(root + "/drive_c/fuzz/tree/sub/file.txt", file, sizeof file);
  fuzzsupport::WriteHostFile(root + "/drive_c/fuzz/job.bat", data, size);
  if (!SetCurrentDirectoryW(L"C:\\fuzz")) fuzzsupport::Fail("cannot enter C:\\fuzz");

  HarmlessEffects effects(root);
  win32::BatchOptions options;
  options.console = win32::BatchConsole::kUnseen;  // pause as in a started batch, made harmless
  options.effects = &effects;
  options.maxLines = 300;
  win32::RunBatchFile(L"C:\\fuzz\\job.bat", {L"first", L"second"}, nowhere, nowhere, options);
  if (::chdir(ownDirectory.c_str()) != 0) fuzzsupport::Fail("cannot go back to the fuzzer's directory");
  return 0;
}
