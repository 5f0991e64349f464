#include "Log.h"

#include <windows.h>

#include "StringConvert.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace {

std::mutex& LogLock() {
  static std::mutex lock;
  return lock;
}

std::string& StoredLogPath() {
  static std::string path;
  return path;
}

// Closes the log file when a line is done (or the call leaves early).
struct FileCloser {
  FILE* file;
  ~FileCloser() {
    if (file) std::fclose(file);
  }
};

}  // namespace

void SetLogFile(const std::string& path) {
  std::lock_guard<std::mutex> guard(LogLock());
  StoredLogPath() = path;
}

std::string LogFilePath() {
  std::lock_guard<std::mutex> guard(LogLock());
  return StoredLogPath();
}

void WriteLog(const char* format, ...) {
  if (!format) format = "";
  char message[1024];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (length < 0) message[0] = '\0';  // a broken format still logs the stamp

  // One lock around open, write and close: lines of two threads never mix.
  std::lock_guard<std::mutex> guard(LogLock());
  const std::string& path = StoredLogPath();
  if (path.empty()) return;
  FileCloser log{_wfopen(AnsiToWide(path).c_str(), L"ab")};
  if (!log.file) return;

  SYSTEMTIME now;
  GetLocalTime(&now);
  char line[1100];
  const int written = std::snprintf(line, sizeof line, "%d-%02d-%02d %02d:%02d:%02d    %s\r\n", now.wYear,
                                    now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, message);
  if (written <= 0) return;
  const size_t size = static_cast<size_t>(written) < sizeof line ? static_cast<size_t>(written) : sizeof line - 1;
  std::fwrite(line, 1, size, log.file);
  std::fflush(log.file);
}
