// The test service itself: start, report its port, record, stop cleanly.

#include "service_process.h"

#include "machine_root.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

namespace {

class Service : public testsupport::MachineRootTest {};

long PlainGet(const std::string& url, std::string* body) {
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
  });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
  long status = 0;
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return status;
}

TEST_F(Service, ReportsItsPortRecordsRequestsAndStopsOnSigterm) {
  testsupport::ServiceProcess service(Root() + "/service");
  ASSERT_TRUE(service.Started());
  EXPECT_GT(service.Port(), 0);

  std::string body;
  EXPECT_EQ(PlainGet(service.BaseUrl() + "/nothing/here?x=1", &body), 404);
  std::vector<Json::Value> requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["endpoint"].asString(), "other");
  EXPECT_EQ(requests[0]["target"].asString(), "/nothing/here?x=1");

  int status = service.Stop();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Service, StopsWhileAConnectionIsHeld) {
  testsupport::ServiceProcess service(Root() + "/service");
  ASSERT_TRUE(service.Started());
  service.SetSwitches(R"({"download": {"stallAfter": 0}})");
  service.WritePackageFile("p.bin", 1000);
  // A transfer that stalls; the client gives up after a second of silence.
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, (service.BaseUrl() + "/files/p.bin").c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 1L);
  EXPECT_EQ(curl_easy_perform(curl), CURLE_OPERATION_TIMEDOUT);
  curl_easy_cleanup(curl);
  int status = service.Stop();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
