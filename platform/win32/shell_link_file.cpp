/*
 * Stores shell links as a small text file: a "[ShellLink]" header line, then one Key=value line
 * per field. Text values are UTF-8, with '%', CR and LF written as %25, %0D and %0A so each value
 * stays on one line. FormatShellLink and ParseShellLink convert between ShellLinkData and this
 * text. ReadShellLink and WriteShellLink map the Windows path with MapToHostPath, read or write
 * the whole file with POSIX calls, and report failures as Win32 error numbers through the optional
 * error pointer.
 */
#include "shell_link_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "host_text.h"
#include "path_map.h"
#include "win32_error.h"

namespace win32 {

namespace {

const char kHeader[] = "[ShellLink]";

// '=' needs no escaping, because the parser splits each line at the first '='.
std::string Escape(const std::wstring& value) {
  std::string text;
  for (char c : HostUtf8(value)) {
    if (c == '%') text += "%25";
    else if (c == '\r') text += "%0D";
    else if (c == '\n') text += "%0A";
    else text += c;
  }
  return text;
}

std::wstring Unescape(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    // Only the three codes written by Escape are decoded; any other "%xx", lowercase "%0d"
    // included, stays as it is. Example: "50%25" gives "50%".
    if (text[i] == '%' && i + 2 < text.size()) {
      const std::string code = text.substr(i + 1, 2);
      if (code == "25" || code == "0D" || code == "0A") {
        plain += static_cast<char>(std::strtol(code.c_str(), nullptr, 16));
        i += 2;
        continue;
      }
    }
    plain += text[i];
  }
  return WideFromHostUtf8(plain);
}

unsigned Win32ErrorOfErrno(int err) {
  switch (err) {
    case ENOENT: return ERROR_PATH_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    // The fallback for any errno not listed.
    default: return ERROR_CANTWRITE;
  }
}

}  // namespace

std::string FormatShellLink(const ShellLinkData& link) {
  std::ostringstream out;
  out << kHeader << "\n"
      << "Target=" << Escape(link.target) << "\n"
      << "Arguments=" << Escape(link.arguments) << "\n"
      << "WorkingDirectory=" << Escape(link.workingDirectory) << "\n"
      << "IconLocation=" << Escape(link.iconLocation) << "\n"
      << "IconIndex=" << link.iconIndex << "\n"
      << "Description=" << Escape(link.description) << "\n"
      << "ShowCmd=" << link.showCmd << "\n"
      << "Hotkey=" << link.hotkey << "\n";
  return out.str();
}

bool ParseShellLink(const std::string& text, ShellLinkData* link) {
  std::istringstream in(text);
  std::string line;
  // The header must be the first line; a trailing CR is tolerated on every line.
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line != kHeader) return false;
  ShellLinkData data;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
    // Lines without '=' and unknown keys are skipped, missing keys keep their defaults, and for a
    // repeated key the last one wins; a number atoi cannot read becomes 0.
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    if (key == "Target") data.target = Unescape(value);
    else if (key == "Arguments") data.arguments = Unescape(value);
    else if (key == "WorkingDirectory") data.workingDirectory = Unescape(value);
    else if (key == "IconLocation") data.iconLocation = Unescape(value);
    else if (key == "IconIndex") data.iconIndex = std::atoi(value.c_str());
    else if (key == "Description") data.description = Unescape(value);
    else if (key == "ShowCmd") data.showCmd = std::atoi(value.c_str());
    else if (key == "Hotkey") data.hotkey = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
  }
  *link = data;
  return true;
}

bool ReadShellLink(const std::wstring& windowsPath, ShellLinkData* link, unsigned* error) {
  auto fail = [error](unsigned code) {
    if (error) *error = code;
    return false;
  };
  std::string host;
  unsigned mapError = 0;
  if (!MapToHostPath(windowsPath, &host, &mapError)) return fail(mapError);
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  // Here ENOENT becomes ERROR_FILE_NOT_FOUND rather than the ERROR_PATH_NOT_FOUND of
  // Win32ErrorOfErrno.
  if (fd < 0) return fail(errno == ENOENT ? ERROR_FILE_NOT_FOUND : Win32ErrorOfErrno(errno));
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  ::close(fd);
  if (n < 0) return fail(ERROR_CANTREAD);
  // *link is assigned only when parsing succeeds, so it is left untouched on every failure.
  if (!ParseShellLink(text, link)) return fail(ERROR_INVALID_DATA);
  return true;
}

bool WriteShellLink(const std::wstring& windowsPath, const ShellLinkData& link, unsigned* error) {
  auto fail = [error](unsigned code) {
    if (error) *error = code;
    return false;
  };
  std::string host;
  unsigned mapError = 0;
  if (!MapToHostPath(windowsPath, &host, &mapError)) return fail(mapError);
  // An existing file is truncated and rewritten; the mode is subject to the umask.
  const int fd = ::open(host.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(Win32ErrorOfErrno(errno));
  const std::string text = FormatShellLink(link);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    // Interrupted writes are retried, and a short write continues from where it stopped.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = errno;
      ::close(fd);
      return fail(Win32ErrorOfErrno(err));
    }
    done += static_cast<size_t>(n);
  }
  // Errors reported only at close still fail the write.
  if (::close(fd) != 0) return fail(Win32ErrorOfErrno(errno));
  return true;
}

}  // namespace win32
