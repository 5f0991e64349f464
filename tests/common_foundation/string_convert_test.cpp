#include "StringConvert.h"

#include <stdlib.h>
#include <time.h>

#include <string>

#include "machine_root.h"

namespace {

class StringConvertTest : public testsupport::MachineRootTest {};

TEST_F(StringConvertTest, AnsiFollowsTheMachineCodePage) {
  struct Case {
    const char* machine;
    std::wstring wide;
    std::string ansi;
    std::wstring back;  // what AnsiToWide gives for ansi
  } cases[] = {
      // Without a key: Simplified Chinese Windows (GBK holds the pinyin letters too).
      {"{}", L"C:\\\u4E2D\u6587\\caf\u00E9.txt", "C:\\\xD6\xD0\xCE\xC4\\caf\xA8\xA6.txt",
       L"C:\\\u4E2D\u6587\\caf\u00E9.txt"},
      {R"({"ansiCodePage": 65001})", L"C:\\\u4E2D\u6587\\caf\u00E9.txt",
       "C:\\\xE4\xB8\xAD\xE6\x96\x87\\caf\xC3\xA9.txt", L"C:\\\u4E2D\u6587\\caf\u00E9.txt"},
      {R"({"ansiCodePage": 936})", L"C:\\\u4E2D\u6587\\a.txt", "C:\\\xD6\xD0\xCE\xC4\\a.txt",
       L"C:\\\u4E2D\u6587\\a.txt"},
      // Chinese on a Western machine: default characters, not restored.
      {R"({"ansiCodePage": 1252})", L"C:\\\u4E2D\u6587\\caf\u00E9.txt", "C:\\??\\caf\xE9.txt",
       L"C:\\??\\caf\u00E9.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.machine);
    WriteMachineJson(c.machine);
    EXPECT_EQ(WideToAnsi(c.wide), c.ansi);
    EXPECT_EQ(AnsiToWide(c.ansi), c.back);
    EXPECT_EQ(AnsiToUtf8(c.ansi), WideToUtf8(c.back));
    EXPECT_EQ(AnsiToUtf8("plain ascii 123"), "plain ascii 123");
  }
}

TEST_F(StringConvertTest, Utf8BothWays) {
  EXPECT_EQ(WideToUtf8(L"\u5B89\u88C5 ok"), "\xE5\xAE\x89\xE8\xA3\x85 ok");
  EXPECT_EQ(Utf8ToWide("\xE5\xAE\x89\xE8\xA3\x85 ok"), L"\u5B89\u88C5 ok");
  // Pairs from the archive library are joined; a character beyond the BMP is one wchar_t.
  EXPECT_EQ(WideToUtf8(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), std::wstring(1, static_cast<wchar_t>(0x1F600)));
  // Malformed input is replaced, never refused.
  EXPECT_EQ(Utf8ToWide("a\xFF" "b\xE5\xAE"), L"a\uFFFDb\uFFFD");
  EXPECT_EQ(WideToUtf8(L"a\xDC00"), "a\xEF\xBF\xBD");
}

TEST_F(StringConvertTest, EmptyAndEmbeddedNul) {
  EXPECT_EQ(WideToAnsi(L""), "");
  EXPECT_EQ(AnsiToWide(""), L"");
  EXPECT_EQ(Utf8ToWide(""), L"");
  EXPECT_EQ(WideToUtf8(L""), "");
  EXPECT_EQ(AnsiToUtf8(""), "");
  EXPECT_EQ(WideToAnsi(std::wstring(L"ab\0cd", 5)), "ab");
  EXPECT_EQ(AnsiToWide(std::string("ab\0cd", 5)), L"ab");
  EXPECT_EQ(Utf8ToWide(std::string("ab\0cd", 5)), L"ab");
  EXPECT_EQ(WideToUtf8(std::wstring(L"ab\0cd", 5)), "ab");
  EXPECT_EQ(AnsiToUtf8(std::string("ab\0cd", 5)), "ab");
}

TEST(UtcStampTest, BreakdownOfGivenTimes) {
  struct Case {
    int64_t seconds;
    const wchar_t* stamp;
    const wchar_t* date;
  } cases[] = {
      {0, L"19700101000000", L"1970-01-01"},
      {1704072600, L"20240101013000", L"2024-01-01"},  // 09:30 in UTC+8
      {1704150000, L"20240101230000", L"2024-01-01"},  // 07:00 on 2 January in UTC+8
      {1709164800, L"20240229000000", L"2024-02-29"},
      {4102444799, L"20991231235959", L"2099-12-31"},
      {-1, L"19691231235959", L"1969-12-31"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UtcTimestampAt(c.seconds), c.stamp);
    EXPECT_EQ(UtcDateAt(c.seconds), c.date);
  }
}

TEST(UtcStampTest, SecondsKeepTheLow32BitsAsSigned) {
  struct Case {
    int64_t seconds;
    int32_t low;
  } cases[] = {
      {0, 0},
      {1704072600, 1704072600},
      {2147483647, 2147483647},                 // 2038-01-19 03:14:07
      {2147483648, INT32_MIN},                  // one second later: negative
      {4294967295, -1},
      {4294967296 + 5, 5},                      // the high bits are dropped
      {-1, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(NowSecondsAt(c.seconds), c.low) << c.seconds;
}

std::wstring HostUtcStamp(time_t t, const char* format) {
  struct tm parts;
  gmtime_r(&t, &parts);
  char text[32];
  strftime(text, sizeof text, format, &parts);
  return std::wstring(text, text + strlen(text));
}

TEST(UtcStampTest, CurrentReadingsAreUtcWhateverTheZone) {
  setenv("TZ", "CST-8", 1);  // UTC+8
  tzset();
  const time_t before = time(nullptr);
  const std::wstring stamp = UtcTimestamp();
  const std::wstring date = UtcDate();
  const int32_t seconds = NowSeconds();
  const time_t after = time(nullptr);

  EXPECT_TRUE(stamp == HostUtcStamp(before, "%Y%m%d%H%M%S") || stamp == HostUtcStamp(after, "%Y%m%d%H%M%S")) << stamp.c_str();
  EXPECT_TRUE(date == HostUtcStamp(before, "%Y-%m-%d") || date == HostUtcStamp(after, "%Y-%m-%d"));
  EXPECT_GE(static_cast<int64_t>(seconds), static_cast<int64_t>(static_cast<int32_t>(before)));
  EXPECT_LE(static_cast<int64_t>(seconds), static_cast<int64_t>(static_cast<int32_t>(after)));
}

}  // namespace
