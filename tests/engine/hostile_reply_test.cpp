// A service whose replies nest deeper than the JSON reader goes, never end
// or hold a 100 MB string: the engine treats them as replies that do not
// parse or as failed transfers and runs on to its usual failure, soon.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/json.h>

#include "engine_fixture.h"
#include "log_lines.h"

namespace {

class HostileReplyTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteMachineJson(R"({"network": true, "diskFree": {"C": 1}, "adapters": [{"type": 6, "mac": "00-1A-2B-3C-4D-5E"}]})");
    MakePackage("main_1.0.7.7z", {{"ravlo.exe", "main program"}});
    // The package query and the statistics upload both answer 1200 "[".
    Json::Value body(std::string(1200, '['));
    Json::Value switches;
    switches["query"]["body"] = body;
    switches["statistics"]["body"] = body;
    Service().SetSwitches(Json::writeString(Json::StreamWriterBuilder(), switches));
  }

  std::vector<std::string> Log() const { return testsupport::LogMessages(ReadLogs()); }
};

TEST_F(HostileReplyTest, InstallFailsAtItsQueryAndLogsTheUploadReplyAsNotParsed) {
  Json::Value reply = RunHost({"install"});
  ASSERT_TRUE(reply["init"].asBool()) << reply;
  EXPECT_EQ(reply["install"].asInt(), 1) << "the download step failed";

  std::vector<std::string> log = Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "failed to get main package info, errorCode: -1 ."), log.end())
      << ReadLogs();
  auto start = std::find(log.begin(), log.end(), "start to upload install result.");
  auto finish = std::find(log.begin(), log.end(), "finish to upload install result.");
  ASSERT_NE(start, log.end()) << ReadLogs();
  ASSERT_NE(finish, log.end()) << ReadLogs();
  EXPECT_EQ(std::vector<std::string>(start + 1, finish),
            std::vector<std::string>{"data parse error during upload install result: -1 ."});

  EXPECT_GE(Service().Requests("query").size(), 1u);
  EXPECT_EQ(Service().Requests("download").size(), 0u);
  EXPECT_EQ(Service().Requests("install").size(), 1u);
}

TEST_F(HostileReplyTest, CheckGoesOnWithoutThePackageSize) {
  // The size query fails, so the package counts as 0 bytes and the check
  // passes even on a drive with one byte free.
  Json::Value reply = RunHost({"check"});
  ASSERT_TRUE(reply["init"].asBool()) << reply;
  EXPECT_EQ(reply["check"].asInt(), 0);
  std::vector<std::string> log = Log();
  EXPECT_NE(std::find(log.begin(), log.end(), "failed to get main package info, errorCode: -1 ."), log.end())
      << ReadLogs();
}

// Replies beyond 1 MiB end as transfer errors: the install fails at its
// query with the usual line, and the upload logs nothing of its reply.
class EndlessReplyTest : public enginetest::EngineTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EndlessReplyTest, InstallFailsAtItsQuerySoon) {
  WriteMachineJson(R"({"network": true, "adapters": [{"type": 6, "mac": "00-1A-2B-3C-4D-5E"}]})");
  MakePackage("main_1.0.7.7z", {{"ravlo.exe", "main program"}});
  Service().SetSwitches(GetParam());
  auto start = std::chrono::steady_clock::now();
  Json::Value reply = RunHost({"install"});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_TRUE(reply["init"].asBool()) << reply;
  EXPECT_EQ(reply["install"].asInt(), 1);
  EXPECT_LT(seconds, 20.0);

  std::vector<std::string> log = testsupport::LogMessages(ReadLogs());
  EXPECT_NE(std::find(log.begin(), log.end(), "failed to get main package info, errorCode: -1 ."), log.end())
      << ReadLogs();
  auto begin = std::find(log.begin(), log.end(), "start to upload install result.");
  ASSERT_NE(begin, log.end()) << ReadLogs();
  ASSERT_NE(begin + 1, log.end());
  EXPECT_EQ(begin[1], "finish to upload install result.");
  EXPECT_EQ(Service().Requests("download").size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Replies, EndlessReplyTest,
                         ::testing::Values(R"({"query": {"endless": true}, "statistics": {"endless": true}})",
                                           R"({"query": {"longString": 100000000}, "statistics": {"longString": 100000000}})"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return info.index == 0 ? std::string("Endless") : std::string("HundredMegabyteString");
                         });

}  // namespace
