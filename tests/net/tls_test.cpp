// Certificates are always verified: a service with a self-signed
// certificate is refused by every kind of transfer, "https" in any case.

#include "HttpClient.h"

#include "net_fixture.h"

#include <curl/curl.h>

#include <filesystem>

namespace {

void IgnoreProgress(double, double) {}

class TlsTest : public nettest::ServiceTest {
 protected:
  bool Tls() const override { return true; }
};

TEST_F(TlsTest, SelfSignedServiceIsRefused) {
  std::string upper = "HTTPS" + Url("").substr(5);
  for (const std::string& base : {Url(""), upper}) {
    SCOPED_TRACE(base);
    std::string reply;
    EXPECT_EQ(HttpPost(base + "/pc/statistic/uploadInstallFigure", "Content-Type:application/x-www-form-urlencoded",
                       "a=1", reply),
              CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_EQ(reply, "");
    EXPECT_EQ(HttpGetSigned(base + "/pc/package/query", "?channel=portal", reply), CURLE_PEER_FAILED_VERIFICATION);
  }
  Service().WritePackageFile("pkg.7z", 1000);
  std::filesystem::create_directories(DriveC() + "/work");
  EXPECT_FALSE(DownloadFile(Url("/files/pkg.7z"), "C:\\work\\pkg.7z", IgnoreProgress));
  EXPECT_EQ(std::filesystem::file_size(DriveC() + "/work/pkg.7z"), 0u);
  // Nothing got through to the service.
  EXPECT_TRUE(Service().Requests().empty());
}

}  // namespace
