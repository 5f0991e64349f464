// Reading the text files and logs a test leaves behind.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Lines of a text, split at LF; a CR before the LF is dropped.
std::vector<std::string> Lines(const std::string& text);

// A log line's message: what follows the time stamp and its four blanks
// (the whole line when it has none).
std::string LogMessage(const std::string& line);

// The messages of every line of a log's text.
std::vector<std::string> LogMessages(const std::string& log);

// The text of every log "<prefix>*.log" in a host folder, oldest name first.
std::string ReadLogFiles(const std::string& folder, const std::string& prefix);

}  // namespace testsupport
