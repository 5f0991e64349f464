#include "log_lines.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "machine_root.h"

namespace testsupport {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string LogMessage(const std::string& line) {
  const std::string::size_type at = line.find("    ");
  return at == std::string::npos ? line : line.substr(at + 4);
}

std::vector<std::string> LogMessages(const std::string& log) {
  std::vector<std::string> messages;
  for (const std::string& line : Lines(log)) messages.push_back(LogMessage(line));
  return messages;
}

std::string ReadLogFiles(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && name.size() >= 4 && name.compare(name.size() - 4, 4, ".log") == 0)
      names.push_back(entry.path().string());
  }
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) text += ReadHostFile(name);
  return text;
}

}  // namespace testsupport
