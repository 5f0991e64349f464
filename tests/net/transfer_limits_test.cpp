// Connect time-out, stall limits, the time limit of queries and uploads and
// the bound of their replies: no transfer hangs or grows without end, a
// download that keeps moving is never cut.

#include "HttpClient.h"
#include "PackageQuery.h"

#include "net_fixture.h"

#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

void IgnoreProgress(double, double) {}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class TransferLimitsTest : public nettest::ServiceTest {
 protected:
  std::wstring Utf8Url(const std::string& path) const {
    std::string url = Url(path);
    return std::wstring(url.begin(), url.end());
  }
  void SetUp() override {
    ServiceTest::SetUp();
    SetHttpTransferLimits(1000, 1);
    std::filesystem::create_directories(DriveC() + "/work");
    Service().WriteCatalogue(R"({"packages": {"ravlo": {"versionCode": 2}}})");
  }
};

TEST_F(TransferLimitsTest, StalledAnswersEndAsFailures) {
  Service().SetSwitches(R"({"query": {"stall": true}, "statistics": {"stall": true}, "download": {"stallAfter": 0}})");
  auto start = std::chrono::steady_clock::now();
  std::string reply;
  EXPECT_EQ(HttpGetSigned(Url("/pc/package/query"), "?packageName=ravlo", reply), CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(HttpPost(Url("/pc/statistic/uploadInstallFigure"), "", "a=1", reply), CURLE_OPERATION_TIMEDOUT);
  Service().WritePackageFile("pkg.7z", 5000);
  EXPECT_FALSE(DownloadFile(Url("/files/pkg.7z"), "C:\\work\\pkg.7z", IgnoreProgress));
  EXPECT_LT(SecondsSince(start), 20.0);
}

TEST_F(TransferLimitsTest, SlowTransferThatKeepsMovingIsNotCut) {
  // 12 pieces 250 ms apart: three seconds in all, well over the 1 s stall
  // limit and the 1 s limit of a query; a download has no such limit.
  SetHttpTransferLimits(1000, 1, 1000);
  Service().WritePackageFile("pkg.7z", 6000);
  Service().SetSwitches(R"({"download": {"chunkBytes": 500, "chunkDelayMs": 250}})");
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(DownloadFile(Url("/files/pkg.7z"), "C:\\work\\pkg.7z", IgnoreProgress));
  EXPECT_GT(SecondsSince(start), 2.0);
  EXPECT_EQ(std::filesystem::file_size(DriveC() + "/work/pkg.7z"), 6000u);

  // A late but complete answer.
  Service().SetSwitches(R"({"statistics": {"delayMs": 600}})");
  std::string reply;
  EXPECT_EQ(HttpPost(Url("/pc/statistic/uploadInstallFigure"), "", "a=1", reply), 0);
  EXPECT_EQ(reply, "{\"errCode\":0}");
}

// Replies that never end or hold a 100 MB string: the query and the upload
// stop at 1 MiB as a transfer error, soon and without holding more. A
// reply of 1 MiB exactly is taken.
TEST_F(TransferLimitsTest, RepliesBeyondOneMebibyteAreTransferErrors) {
  // The JSON around a string of N bytes: N + frame bytes in all.
  Service().SetSwitches(R"({"query": {"longString": 0}, "statistics": {"longString": 0}})");
  std::string queryFrame, postFrame;
  ASSERT_EQ(HttpGetSigned(Url("/pc/package/query"), "?packageName=ravlo", queryFrame), CURLE_OK);
  ASSERT_EQ(HttpPost(Url("/pc/statistic/uploadInstallFigure"), "", "a=1", postFrame), CURLE_OK);
  std::string exactQuery = std::to_string(MaxReplyBytes - queryFrame.size());
  std::string exactPost = std::to_string(MaxReplyBytes - postFrame.size());
  std::string overQuery = std::to_string(MaxReplyBytes - queryFrame.size() + 1);
  std::string overPost = std::to_string(MaxReplyBytes - postFrame.size() + 1);

  Service().SetSwitches(R"({"query": {"longString": )" + exactQuery + R"(}, "statistics": {"longString": )" +
                        exactPost + "}}");
  std::string reply;
  EXPECT_EQ(HttpGetSigned(Url("/pc/package/query"), "?packageName=ravlo", reply), CURLE_OK);
  EXPECT_EQ(reply.size(), MaxReplyBytes);
  reply.clear();
  EXPECT_EQ(HttpPost(Url("/pc/statistic/uploadInstallFigure"), "", "a=1", reply), CURLE_OK);
  EXPECT_EQ(reply.size(), MaxReplyBytes);
  MainPackageInfo info;
  EXPECT_EQ(QueryMainPackageInfo(Utf8Url("/pc/package/query"), L"ravlo", L"1", info), 2);
  EXPECT_EQ(info.text.size(), MaxReplyBytes - queryFrame.size());

  struct Case {
    const char* name;
    std::string switches;
  } cases[] = {
      {"endless", R"({"query": {"endless": true}, "statistics": {"endless": true}})"},
      {"100 MB string", R"({"query": {"longString": 100000000}, "statistics": {"longString": 100000000}})"},
      {"one byte over", R"({"query": {"longString": )" + overQuery + R"(}, "statistics": {"longString": )" +
                            overPost + "}}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Service().SetSwitches(c.switches);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(HttpGetSigned(Url("/pc/package/query"), "?packageName=ravlo", reply), CURLE_WRITE_ERROR);
    EXPECT_LE(reply.size(), MaxReplyBytes);
    reply = "kept ";
    EXPECT_EQ(HttpPost(Url("/pc/statistic/uploadInstallFigure"), "", "a=1", reply), CURLE_WRITE_ERROR);
    EXPECT_LE(reply.size(), MaxReplyBytes + 5);
    EXPECT_EQ(reply.compare(0, 5, "kept "), 0);
    MainPackageInfo untouched;
    EXPECT_EQ(QueryMainPackageInfo(Utf8Url("/pc/package/query"), L"ravlo", L"1", untouched), -1);
    EXPECT_TRUE(untouched.text.empty());
    EXPECT_LT(SecondsSince(start), 10.0);
  }
}

// One byte every 100 ms moves faster than the stall limit: only the time
// limit of the whole request ends a query or an upload; a download that
// slow (below 1 KiB/s) is a stall.
TEST_F(TransferLimitsTest, TricklingRepliesEndAtTheirLimits) {
  SetHttpTransferLimits(1000, 1, 1500);
  Service().SetSwitches(R"({"query": {"endless": true, "trickleMs": 100}, "statistics": {"trickleMs": 100, "longString": 1000},
                            "download": {"trickleMs": 20}})");
  auto start = std::chrono::steady_clock::now();
  std::string reply;
  EXPECT_EQ(HttpGetSigned(Url("/pc/package/query"), "?packageName=ravlo", reply), CURLE_OPERATION_TIMEDOUT);
  EXPECT_GT(reply.size(), 5u) << "bytes kept coming";
  EXPECT_EQ(HttpPost(Url("/pc/statistic/uploadInstallFigure"), "", "a=1", reply), CURLE_OPERATION_TIMEDOUT);
  double requests = SecondsSince(start);
  EXPECT_GT(requests, 2.9);
  EXPECT_LT(requests, 8.0);

  Service().WritePackageFile("pkg.7z", 5000);
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(DownloadFile(Url("/files/pkg.7z"), "C:\\work\\pkg.7z", IgnoreProgress));
  EXPECT_LT(SecondsSince(start), 8.0);
  EXPECT_LT(std::filesystem::file_size(DriveC() + "/work/pkg.7z"), 5000u);
}

// A peer that accepts the TCP connection but never speaks: the TLS
// handshake of an https address never ends, so only the connect time-out
// can end the transfer.
TEST_F(TransferLimitsTest, SilentPeerHitsTheConnectTimeout) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  socklen_t length = sizeof(address);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  std::string base = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  SetHttpTransferLimits(500, 60);
  auto start = std::chrono::steady_clock::now();
  std::string reply;
  EXPECT_EQ(HttpPost(base + "/pc/statistic/uploadInstallFigure", "", "a=1", reply), CURLE_OPERATION_TIMEDOUT);
  EXPECT_EQ(HttpGetSigned(base + "/pc/package/query", "?a=1", reply), CURLE_OPERATION_TIMEDOUT);
  EXPECT_FALSE(DownloadFile(base + "/files/pkg.7z", "C:\\work\\pkg.7z", IgnoreProgress));
  EXPECT_LT(SecondsSince(start), 10.0);
  ::close(listener);
}

// The programs read no environment: only the setter moves the limits.
TEST(TransferLimits, SetterThenDefaultsWhateverTheEnvironment) {
  setenv("RAVLO_HTTP_CONNECT_TIMEOUT_MS", "1500", 1);
  setenv("RAVLO_HTTP_STALL_SECONDS", "3", 1);
  SetHttpTransferLimits(0, 0);  // what earlier tests of this process set goes
  EXPECT_EQ(GetHttpTransferLimits().connectTimeoutMs, 30000);
  EXPECT_EQ(GetHttpTransferLimits().stallSeconds, 60);
  EXPECT_EQ(GetHttpTransferLimits().requestTimeoutMs, 60000);
  SetHttpTransferLimits(2500, 7, 9000);
  EXPECT_EQ(GetHttpTransferLimits().connectTimeoutMs, 2500);
  EXPECT_EQ(GetHttpTransferLimits().stallSeconds, 7);
  EXPECT_EQ(GetHttpTransferLimits().requestTimeoutMs, 9000);
  SetHttpTransferLimits(0, -5);
  EXPECT_EQ(GetHttpTransferLimits().connectTimeoutMs, 30000);
  EXPECT_EQ(GetHttpTransferLimits().stallSeconds, 60);
  EXPECT_EQ(GetHttpTransferLimits().requestTimeoutMs, 60000);
  unsetenv("RAVLO_HTTP_CONNECT_TIMEOUT_MS");
  unsetenv("RAVLO_HTTP_STALL_SECONDS");
}

}  // namespace
