#include "log_lines.h"

#include <sstream>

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

}  // namespace testsupport
