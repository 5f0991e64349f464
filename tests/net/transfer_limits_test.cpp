// Connect time-out and stall limit: no transfer hangs, a slow one that
// keeps moving is never cut.

#include "HttpClient.h"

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
  // 12 pieces 250 ms apart: three seconds in all, well over the 1 s limit.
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
  EXPECT_EQ(GetHttpTransferLimits().connectTimeoutMs, 30000);
  EXPECT_EQ(GetHttpTransferLimits().stallSeconds, 60);
  SetHttpTransferLimits(2500, 7);
  EXPECT_EQ(GetHttpTransferLimits().connectTimeoutMs, 2500);
  EXPECT_EQ(GetHttpTransferLimits().stallSeconds, 7);
  SetHttpTransferLimits(0, -5);
  EXPECT_EQ(GetHttpTransferLimits().connectTimeoutMs, 30000);
  EXPECT_EQ(GetHttpTransferLimits().stallSeconds, 60);
  unsetenv("RAVLO_HTTP_CONNECT_TIMEOUT_MS");
  unsetenv("RAVLO_HTTP_STALL_SECONDS");
}

}  // namespace
