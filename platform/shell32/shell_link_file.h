// The link file that the shell-link object saves and loads: UTF-8 text, one
// "Key=Value" line per field after the header line, for example
//
//   [ShellLink]
//   Target=C:\Program Files (x86)\Vantorix\launch.exe
//   Arguments=--from-desktop
//   WorkingDirectory=C:\Program Files (x86)\Vantorix
//   IconLocation=C:\Program Files (x86)\Vantorix\ravlo.ico
//   IconIndex=0
//   Description=Vantorix
//   ShowCmd=1
//   Hotkey=0
//
// In values, "%" is written as %25, carriage return as %0D and line feed as
// %0A; nothing else is escaped. Unknown keys are ignored when reading.
#pragma once

#include <string>

namespace win32 {

struct ShellLinkData {
  std::wstring target;
  std::wstring arguments;
  std::wstring workingDirectory;
  std::wstring iconLocation;
  int iconIndex = 0;
  std::wstring description;
  int showCmd = 1;  // shown normally
  unsigned hotkey = 0;
};

// The file's text.
std::string FormatShellLink(const ShellLinkData& link);
// False when the text is not a link file (no header line).
bool ParseShellLink(const std::string& text, ShellLinkData* link);

// Reads a link file by its Windows path; false when it is missing or no link
// file. *error (when given) receives the Win32 error number.
bool ReadShellLink(const std::wstring& windowsPath, ShellLinkData* link, unsigned* error = nullptr);
// Writes a link file; false with *error when the file cannot be written.
bool WriteShellLink(const std::wstring& windowsPath, const ShellLinkData& link, unsigned* error = nullptr);

}  // namespace win32
