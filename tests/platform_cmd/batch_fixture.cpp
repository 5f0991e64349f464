#include "batch_fixture.h"

#include <iconv.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <shellapi.h>

#include "log_lines.h"
#include "run_program.h"

namespace batchtest {

std::string BatchTest::OnC(const std::string& windowsPath) const {
  std::string rest = windowsPath.substr(2);  // after "C:"
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return DriveC() + rest;
}

void BatchTest::WriteBatch(const std::string& hostPath, const std::vector<std::string>& lines,
                           const std::string& codePage) const {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  std::string bytes = text;
  if (codePage != "UTF-8") {
    iconv_t convert = ::iconv_open(codePage.c_str(), "UTF-8");
    ASSERT_NE(convert, reinterpret_cast<iconv_t>(-1));
    bytes.assign(text.size() * 2 + 16, '\0');
    char* in = &text[0];
    char* out = &bytes[0];
    size_t inLeft = text.size(), outLeft = bytes.size();
    ASSERT_NE(::iconv(convert, &in, &inLeft, &out, &outLeft), static_cast<size_t>(-1));
    bytes.resize(bytes.size() - outLeft);
    ::iconv_close(convert);
  }
  testsupport::WriteHostFile(hostPath, bytes);
}

int BatchTest::RunInterpreter(const std::string& windowsBatchPath, std::string* output) const {
  const std::string interpreter = std::string(RAVLO_BUILD_DIR) + "/bin/cmd.exe";
  const int status = testsupport::RunProgram({interpreter, "/c", windowsBatchPath}, output, 120000, true);
  return (status >= 0 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> BatchTest::BatchLog() const {
  return testsupport::Lines(testsupport::ReadHostFile(Root() + "/batch.log"));
}

bool HostExists(const std::string& hostPath) {
  struct stat st;
  return ::stat(hostPath.c_str(), &st) == 0;
}

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : testsupport::Lines(text)) {
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  }
  return found;
}

bool WaitForLines(const std::string& hostPath, size_t count, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const std::string text = testsupport::ReadHostFile(hostPath);
    size_t complete = 0;
    for (char c : text) complete += c == '\n';
    if (complete >= count) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<Json::Value> JsonLines(const std::string& hostPath) {
  std::vector<Json::Value> records;
  for (const std::string& line : testsupport::Lines(testsupport::ReadHostFile(hostPath))) {
    if (line.empty()) continue;
    Json::Value record;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(line, record)) << line;
    records.push_back(record);
  }
  return records;
}

Json::Value RecordWithFirstArgument(const std::vector<Json::Value>& records, const std::string& first) {
  for (const Json::Value& record : records) {
    const Json::Value& args = record["args"];
    if (first.empty() ? args.empty() : (!args.empty() && args[0].asString() == first)) return record;
  }
  return Json::Value();
}

// Starts a batch file the way the updater does: "runas", hidden, no
// parameters, in its directory; the interpreter's process handle.
HANDLE StartBatch(const wchar_t* file, const wchar_t* directory) {
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"runas";
  info.lpFile = file;
  info.lpParameters = L"";
  info.lpDirectory = directory;
  info.nShow = SW_HIDE;
  EXPECT_TRUE(ShellExecuteExW(&info));
  EXPECT_GT(static_cast<int>(reinterpret_cast<intptr_t>(info.hInstApp)), 32);
  EXPECT_NE(info.hProcess, nullptr);
  return info.hProcess;
}

}  // namespace batchtest
