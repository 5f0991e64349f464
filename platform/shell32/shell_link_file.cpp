#include "shell_link_file.h"

#include <cstdlib>
#include <sstream>

#include "host_text.h"
#include "win32_error.h"
#include "win32_files.h"
#include "win32_kernel.h"

namespace win32 {

namespace {

const char kHeader[] = "[ShellLink]";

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
  if (!std::getline(in, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line != kHeader) return false;
  ShellLinkData data;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t eq = line.find('=');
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
  HANDLE file = CreateFileW(windowsPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(GetLastError());
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  BOOL ok;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr)) && got > 0) text.append(buffer, got);
  const DWORD readError = ok ? 0 : GetLastError();
  CloseHandle(file);
  if (!ok) return fail(readError);
  if (!ParseShellLink(text, link)) return fail(ERROR_INVALID_DATA);
  return true;
}

bool WriteShellLink(const std::wstring& windowsPath, const ShellLinkData& link, unsigned* error) {
  auto fail = [error](unsigned code) {
    if (error) *error = code;
    return false;
  };
  HANDLE file = CreateFileW(windowsPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return fail(GetLastError());
  const std::string text = FormatShellLink(link);
  DWORD written = 0;
  const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  const DWORD writeError = ok ? 0 : GetLastError();
  CloseHandle(file);
  if (!ok) return fail(writeError);
  if (written != text.size()) return fail(ERROR_DISK_FULL);
  return true;
}

}  // namespace win32
