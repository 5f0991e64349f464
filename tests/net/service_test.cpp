// The test service itself: start, report its port, record, stop cleanly.

#include "service_process.h"

#include "machine_root.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <cerrno>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

TEST_F(Service, StopsWhenTheProcessThatStartedItDies) {
  int pids[2];
  ASSERT_EQ(::pipe(pids), 0);
  pid_t starter = ::fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    // Starts a service and dies holding it, without stopping it.
    ::close(pids[0]);
    auto* service = new testsupport::ServiceProcess(Root() + "/service");
    pid_t pid = service->Pid();
    ssize_t written = ::write(pids[1], &pid, sizeof(pid));
    ::_exit(written == sizeof(pid) ? 0 : 1);
  }
  ::close(pids[1]);
  pid_t service = -1;
  ASSERT_EQ(::read(pids[0], &service, sizeof(service)), static_cast<ssize_t>(sizeof(service)));
  ::close(pids[0]);
  ::waitpid(starter, nullptr, 0);
  ASSERT_GT(service, 0);

  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, service, 0));
  if (pidfd < 0) {
    EXPECT_EQ(errno, ESRCH);  // gone and reaped already
    return;
  }
  pollfd fd = {pidfd, POLLIN, 0};
  EXPECT_EQ(::poll(&fd, 1, 10000), 1) << "service still running";
  ::close(pidfd);
}

}  // namespace
