// Finding the command interpreter program.
#include "batch_host.h"

#include <unistd.h>

#include <vector>

#include "path_map.h"
#include "win32_files.h"

#ifndef WIN32_BATCH_HOST
#define WIN32_BATCH_HOST ""
#endif

namespace win32 {

namespace {

const char kInterpreterName[] = "cmd.exe";

bool IsExecutable(const std::string& path) { return !path.empty() && ::access(path.c_str(), X_OK) == 0; }

bool EndsWithNoCase(const std::wstring& text, const std::wstring& tail) {
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    wchar_t c = text[text.size() - tail.size() + i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != tail[i]) return false;
  }
  return true;
}

}  // namespace

bool IsBatchFileName(const std::wstring& path) { return EndsWithNoCase(path, L".bat") || EndsWithNoCase(path, L".cmd"); }

std::string BatchInterpreterHostPath() {
  std::vector<wchar_t> program(4096);
  const DWORD length = GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size()));
  if (length > 0 && length < program.size()) {
    std::string host = HostPath(std::wstring(program.data(), length));
    const size_t slash = host.rfind('/');
    if (slash != std::string::npos) {
      const std::string beside = host.substr(0, slash + 1) + kInterpreterName;
      if (IsExecutable(beside)) return beside;
    }
  }
  const std::string built = WIN32_BATCH_HOST;
  return IsExecutable(built) ? built : std::string();
}

}  // namespace win32
