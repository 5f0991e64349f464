// The form POST against the demo service.

#include "HttpClient.h"
#include "StringConvert.h"

#include "net_fixture.h"

#include <curl/curl.h>

namespace {

class HttpPostTest : public nettest::ServiceTest {
 protected:
  std::string StatisticsUrl() const { return Url("/pc/statistic/uploadInstallFigure"); }
};

TEST_F(HttpPostTest, HeaderStringIsSplitAtEveryAmpersand) {
  struct Case {
    const char* headers;
    std::vector<std::pair<std::string, std::string>> expected;  // in this order
  } cases[] = {
      {"Content-Type:application/x-www-form-urlencoded", {{"Content-Type", "application/x-www-form-urlencoded"}}},
      {"X-First:1&X-Second:two", {{"X-First", "1"}, {"X-Second", "two"}}},
      {"X-Only:1&", {{"X-Only", "1"}}},
      {"X-A:a&&X-B:b", {{"X-A", "a"}, {"X-B", "b"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers);
    std::string reply;
    EXPECT_EQ(HttpPost(StatisticsUrl(), c.headers, "a=1", reply), 0);
    EXPECT_EQ(reply, "{\"errCode\":0}");
    Json::Value request = Service().Requests().back();
    int last = -1;
    for (const auto& header : c.expected) {
      EXPECT_EQ(HeaderValue(request, header.first), header.second);
      int index = HeaderIndex(request, header.first);
      EXPECT_GT(index, last) << header.first << " out of order";
      last = index;
    }
    EXPECT_EQ(request["body"].asString(), "a=1");
  }
  EXPECT_EQ(Service().Requests("install").size(), 5u);
}

TEST_F(HttpPostTest, BodyAndHeadersGoOutAsUtf8FromEachAnsiCodePage) {
  struct Case {
    int codePage;
    std::wstring text;
  } cases[] = {{65001, L"安装成功"}, {936, L"安装成功"}, {1252, L"Café"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    WriteMachineJson("{\"ansiCodePage\": " + std::to_string(c.codePage) + "}");
    std::string body = "macAddress=00-1A&errorMsg=" + WideToAnsi(c.text) + "&stage=0";
    std::string headers = "Content-Type:application/x-www-form-urlencoded&X-Text:" + WideToAnsi(c.text);
    std::string reply;
    ASSERT_EQ(HttpPost(StatisticsUrl(), headers, body, reply), 0);
    Json::Value request = Service().Requests("install").back();
    Json::Value form = request["form"];
    EXPECT_EQ(form["errorMsg"].asString(), WideToUtf8(c.text));
    EXPECT_EQ(form["macAddress"].asString(), "00-1A");
    EXPECT_EQ(HeaderValue(request, "X-Text"), WideToUtf8(c.text));
  }
}

TEST_F(HttpPostTest, ReplyIsAppendedAndCutAtTheFirstNul) {
  Service().SetSwitches(R"({"statistics": {"body": "{\"errCode\":3}\u0000after the nul"}})");
  std::string reply = "before;";
  EXPECT_EQ(HttpPost(StatisticsUrl(), "", "x=1", reply), 0);
  EXPECT_EQ(reply, "before;{\"errCode\":3}");
}

TEST_F(HttpPostTest, ErrorStatusStillCountsAsATransferThatWorked) {
  Service().SetSwitches(R"({"statistics": {"status": 500, "body": "<html>down</html>"}})");
  std::string reply;
  EXPECT_EQ(HttpPost(StatisticsUrl(), "", "x=1", reply), 0);
  EXPECT_EQ(reply, "<html>down</html>");
}

TEST_F(HttpPostTest, ServiceUrlEndingInSlashDoublesTheSlash) {
  std::string reply;
  EXPECT_EQ(HttpPost(Url("/") + "/pc/statistic/uploadUpdateFigure", "", "updateObj=1", reply), 0);
  Json::Value request = Service().Requests("update").back();
  EXPECT_EQ(request["target"].asString(), "//pc/statistic/uploadUpdateFigure");
  EXPECT_EQ(request["form"]["updateObj"].asString(), "1");
}

TEST_F(HttpPostTest, TransportFailureIsLibcurlsCode) {
  std::string reply;
  EXPECT_EQ(HttpPost(ClosedPortUrl() + "/pc/statistic/uploadInstallFigure", "", "x=1", reply),
            CURLE_COULDNT_CONNECT);
  EXPECT_EQ(reply, "");
}

}  // namespace
