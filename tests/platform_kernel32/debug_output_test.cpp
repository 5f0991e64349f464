// OutputDebugStringW: one UTF-8 line per string in <root>/debug.log.
#include <windows.h>

#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "log_lines.h"
#include "machine_root.h"

namespace {

class DebugOutputTest : public testsupport::MachineRootTest {
 protected:
  std::string DebugLog() const { return testsupport::ReadHostFile(Root() + "/debug.log"); }
};

TEST_F(DebugOutputTest, EachStringIsOneLineWithTheProcessId) {
  const std::string pid = "[" + std::to_string(::getpid()) + "] ";
  OutputDebugStringW(L"skin image a.png is missing");
  OutputDebugStringW(L"ends with its own newline\n");
  OutputDebugStringW(L"\x4e2d\x6587 text");
  OutputDebugStringW(nullptr);
  EXPECT_EQ(DebugLog(), pid + "skin image a.png is missing\n" + pid + "ends with its own newline\n" + pid +
                            "\xe4\xb8\xad\xe6\x96\x87 text\n");
}

TEST_F(DebugOutputTest, LinesOfThreadsNeverMix) {
  const std::wstring text(3000, L'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&text] {
      for (int i = 0; i < 50; i++) OutputDebugStringW(text.c_str());
    });
  }
  for (auto& thread : threads) thread.join();
  const std::vector<std::string> lines = testsupport::Lines(DebugLog());
  ASSERT_EQ(lines.size(), 200u);
  const std::string expected = "[" + std::to_string(::getpid()) + "] " + std::string(3000, 'x');
  for (const std::string& line : lines) ASSERT_EQ(line, expected);
}

}  // namespace
