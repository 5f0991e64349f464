// ShellExecuteW "open" of a web address: the machine's browser records it
// in <root>/browser.jsonl, and hands it to the host's xdg-open only when
// machine.json says "hostBrowser": true.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <windows.h>

#include "batch_fixture.h"

namespace {

using testsupport::WriteHostFile;

// Does the text read like 2026-12-12T21:11:51.123Z ('9' stands for any digit)?
bool IsUtcStamp(const std::string& text) {
  const std::string shape = "9999-99-99T99:99:99.999Z";
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == '9' ? (text[i] < '0' || text[i] > '9') : text[i] != shape[i]) return false;
  }
  return true;
}

int ResultOf(HINSTANCE result) { return static_cast<int>(reinterpret_cast<intptr_t>(result)); }

class BrowserTest : public batchtest::BatchTest {
 protected:
  std::string Record() const { return Root() + "/browser.jsonl"; }
};

TEST_F(BrowserTest, AddressesAreRecordedAsJsonLines) {
  EXPECT_GT(ResultOf(ShellExecuteW(nullptr, L"open", L"https://example.com/help?q=1&topic=中文", nullptr, nullptr,
                                   SW_SHOWNORMAL)),
            32);
  EXPECT_GT(ResultOf(ShellExecuteW(nullptr, nullptr, L"HTTP://example.com/", nullptr, nullptr, SW_SHOWNORMAL)), 32);
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.lpVerb = L"open";
  info.lpFile = L"http://example.com/third";
  info.nShow = SW_SHOWNORMAL;
  EXPECT_TRUE(ShellExecuteExW(&info));
  EXPECT_GT(ResultOf(info.hInstApp), 32);
  EXPECT_EQ(info.hProcess, nullptr);  // the browser is not a process of ours
  // Only "open" (or no verb) is the browser's.
  EXPECT_EQ(ResultOf(ShellExecuteW(nullptr, L"runas", L"https://example.com/", nullptr, nullptr, SW_SHOWNORMAL)),
            SE_ERR_NOASSOC);

  const std::vector<Json::Value> records = batchtest::JsonLines(Record());
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]["address"].asString(), "https://example.com/help?q=1&topic=中文");
  EXPECT_EQ(records[1]["address"].asString(), "HTTP://example.com/");
  EXPECT_EQ(records[2]["address"].asString(), "http://example.com/third");
  for (const Json::Value& record : records) {
    EXPECT_EQ(record.size(), 2u);
    EXPECT_TRUE(IsUtcStamp(record["time"].asString())) << record["time"].asString();
  }
}

TEST_F(BrowserTest, TheHostsBrowserOpensOnlyWhenTheMachineSaysSo) {
  // A stand-in xdg-open first on PATH notes what it is given.
  const std::string bin = Root() + "/host-bin";
  const std::string calls = Root() + "/xdg-open.calls";
  WriteHostFile(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" >> \"" + calls + "\"\n");
  ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0755), 0);
  const char* path = std::getenv("PATH");
  const std::string savedPath = path ? path : "";
  ::setenv("PATH", (bin + ":" + savedPath).c_str(), 1);

  EXPECT_GT(ResultOf(ShellExecuteW(nullptr, L"open", L"https://example.com/recorded-only", nullptr, nullptr,
                                   SW_SHOWNORMAL)),
            32);
  WriteMachineJson("{\"hostBrowser\": true}");
  EXPECT_GT(ResultOf(ShellExecuteW(nullptr, L"open", L"https://example.com/to-the-host", nullptr, nullptr,
                                   SW_SHOWNORMAL)),
            32);
  EXPECT_TRUE(batchtest::WaitForLines(calls, 1, 30000));
  ::setenv("PATH", savedPath.c_str(), 1);

  EXPECT_EQ(testsupport::ReadHostFile(calls), "https://example.com/to-the-host\n");
  EXPECT_EQ(batchtest::JsonLines(Record()).size(), 2u);  // both recorded
}

}  // namespace
