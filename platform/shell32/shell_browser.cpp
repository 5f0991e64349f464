// The browser record of the machine.
#include "shell_browser.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <json/json.h>

#include "host_text.h"
#include "machine.h"

namespace win32 {

namespace {

bool StartsWithNoCase(const std::wstring& text, const std::wstring& head) {
  if (text.size() < head.size()) return false;
  for (size_t i = 0; i < head.size(); ++i) {
    wchar_t c = text[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != head[i]) return false;
  }
  return true;
}

// Now in UTC, as 2026-12-12T21:11:51.123Z.
std::string UtcTimeStamp() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct tm parts;
  ::gmtime_r(&now.tv_sec, &parts);
  char text[96];  // room for any int fields, so nothing is cut
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03ldZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, now.tv_nsec / 1000000);
  return text;
}

}  // namespace

bool IsWebAddress(const std::wstring& file) {
  return StartsWithNoCase(file, L"http://") || StartsWithNoCase(file, L"https://");
}

bool RecordBrowserAddress(const std::wstring& address) {
  Json::Value record(Json::objectValue);
  record["address"] = HostUtf8(address);
  record["time"] = UtcTimeStamp();
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  const std::string line = Json::writeString(writer, record) + "\n";

  // One write in append mode: lines of several processes never mix.
  const int fd = ::open(MachinePath("browser.jsonl").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ssize_t written;
  do {
    written = ::write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  ::close(fd);
  return written == static_cast<ssize_t>(line.size());
}

bool HostBrowserWanted() { return CurrentMachineSettings().hostBrowser; }

}  // namespace win32
