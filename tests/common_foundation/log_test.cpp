#include "Log.h"

#include <stdlib.h>
#include <time.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "StringConvert.h"
#include "machine_root.h"

namespace {

class LogTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    std::filesystem::create_directories(DriveC() + "/ravlo");
  }
  void TearDown() override {
    SetLogFile("");
    MachineRootTest::TearDown();
  }
  std::string HostLog() const { return DriveC() + "/ravlo/Install20240101013000.log"; }
  static std::vector<std::string> Lines(const std::string& content) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = content.find("\r\n", start)) != std::string::npos; start = end + 2) {
      lines.push_back(content.substr(start, end - start));
    }
    EXPECT_EQ(start, content.size()) << "text after the last CR LF";
    return lines;
  }
};

// time() reads the coarse clock, which may lag the one the log reads by a tick.
time_t PreciseNow() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

std::string LocalPrefix(time_t t) {
  struct tm parts;
  localtime_r(&t, &parts);
  char text[64];
  snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d    ", parts.tm_year + 1900, parts.tm_mon + 1,
           parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

TEST_F(LogTest, NothingIsWrittenBeforeSetLogFile) {
  EXPECT_EQ(LogFilePath(), "");
  WriteLog("lost %d", 1);
  EXPECT_TRUE(std::filesystem::is_empty(DriveC() + "/ravlo"));
}

TEST_F(LogTest, LinesCarryLocalTimeFourBlanksAndCrLf) {
  setenv("TZ", "CST-8", 1);
  tzset();
  SetLogFile("C:\\ravlo\\Install20240101013000.log");
  EXPECT_EQ(LogFilePath(), "C:\\ravlo\\Install20240101013000.log");

  const time_t before = PreciseNow();
  WriteLog("start to download package %s %d .", "pkg.7z", 7);
  WriteLog("%s", "");
  const time_t after = PreciseNow();

  const auto lines = Lines(testsupport::ReadHostFile(HostLog()));
  ASSERT_EQ(lines.size(), 2u);
  const std::string stamp = lines[0].substr(0, LocalPrefix(before).size());
  EXPECT_TRUE(stamp == LocalPrefix(before) || stamp == LocalPrefix(after)) << stamp;
  EXPECT_EQ(lines[0].substr(stamp.size()), "start to download package pkg.7z 7 .");
  // An empty message still has the whole prefix: "yyyy-mm-dd hh:mm:ss" and four blanks.
  ASSERT_EQ(lines[1].size(), 23u) << lines[1];
  EXPECT_EQ(lines[1][4], '-');
  EXPECT_EQ(lines[1][10], ' ');
  EXPECT_EQ(lines[1].substr(19), "    ");
}

TEST_F(LogTest, LongMessageIsCutAndLaterLinesFollow) {
  SetLogFile("C:\\ravlo\\Install20240101013000.log");
  const std::string longText(5000, 'x');
  WriteLog("%s", longText.c_str());
  WriteLog("after");
  const auto lines = Lines(testsupport::ReadHostFile(HostLog()));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(lines[0].find("    ") + 4), std::string(1023, 'x'));
  EXPECT_EQ(lines[1].substr(lines[1].find("    ") + 4), "after");
}

TEST_F(LogTest, MissingFolderLosesTheLineQuietly) {
  SetLogFile("C:\\nowhere\\Install.log");
  WriteLog("lost");
  SetLogFile("Q:\\no-such-drive.log");
  WriteLog("lost");
  EXPECT_FALSE(std::filesystem::exists(DriveC() + "/nowhere"));
}

TEST_F(LogTest, PathInTheAnsiCodePage) {
  WriteMachineJson(R"({"ansiCodePage": 936})");
  std::filesystem::create_directories(DriveC() + "/\xE6\x97\xA5\xE5\xBF\x97");  // 日志
  SetLogFile(WideToAnsi(L"C:\\\u65E5\u5FD7\\Update.log"));
  EXPECT_EQ(LogFilePath(), "C:\\\xC8\xD5\xD6\xBE\\Update.log");
  WriteLog("\xB4\xB4\xBD\xA8 %s", "ok");  // GBK text goes in unchanged
  const auto lines = Lines(testsupport::ReadHostFile(DriveC() + "/\xE6\x97\xA5\xE5\xBF\x97/Update.log"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(lines[0].find("    ") + 4), "\xB4\xB4\xBD\xA8 ok");
}

TEST_F(LogTest, ThreadsWriteWholeLines) {
  SetLogFile("C:\\ravlo\\Install20240101013000.log");
  const int kLines = 200;
  auto writer = [](char mark) {
    const std::string body(700, mark);
    for (int i = 0; i < kLines; ++i) WriteLog("%c %04d %s", mark, i, body.c_str());
  };
  std::thread a(writer, 'a');
  std::thread b(writer, 'b');
  a.join();
  b.join();

  const auto lines = Lines(testsupport::ReadHostFile(HostLog()));
  ASSERT_EQ(lines.size(), static_cast<size_t>(2 * kLines));
  int next[2] = {0, 0};
  for (const auto& line : lines) {
    const std::string message = line.substr(line.find("    ") + 4);
    ASSERT_EQ(message.size(), 1u + 1 + 4 + 1 + 700);
    const char mark = message[0];
    ASSERT_TRUE(mark == 'a' || mark == 'b');
    int& expected = next[mark - 'a'];
    char number[8];
    snprintf(number, sizeof number, "%04d", expected++);
    EXPECT_EQ(message.substr(2, 4), number);
    EXPECT_EQ(message.substr(7), std::string(700, mark));
  }
}

}  // namespace
