/*
 * Converts an ANSI-code-page path to UTF-16 with MultiByteToWideChar, sizing first and then
 * converting, and maps it with HostPath; any failed conversion gives an empty string.
 */
#include "narrow_path.h"

#include <vector>

#include "path_map.h"
#include "win32_codepage.h"

std::string HostPathA(const std::string& ansiPath) {
  if (ansiPath.empty()) return std::string();
  const int needed = MultiByteToWideChar(CP_ACP, 0, ansiPath.c_str(), -1, nullptr, 0);
  if (needed <= 0) return std::string();
  std::vector<wchar_t> wide(static_cast<size_t>(needed));
  if (MultiByteToWideChar(CP_ACP, 0, ansiPath.c_str(), -1, wide.data(), needed) != needed) return std::string();
  return win32::HostPath(std::wstring(wide.data()));
}
