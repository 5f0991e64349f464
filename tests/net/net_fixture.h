// A machine root with the demo service running over <root>/service.
#pragma once

#include "service_process.h"

#include "machine_root.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace nettest {

class ServiceTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    DriveC();
    service_ = std::make_unique<testsupport::ServiceProcess>(Root() + "/service", Tls());
    ASSERT_TRUE(service_->Started());
  }
  void TearDown() override {
    if (closedPort_ >= 0) ::close(closedPort_);
    service_.reset();
    MachineRootTest::TearDown();
  }
  virtual bool Tls() const { return false; }

  // "http://127.0.0.1:PORT" of a port this test holds without listening:
  // every connection to it is refused.
  std::string ClosedPortUrl() {
    if (closedPort_ < 0) {
      closedPort_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address = {};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::bind(closedPort_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
      socklen_t length = sizeof(address);
      ::getsockname(closedPort_, reinterpret_cast<sockaddr*>(&address), &length);
      closedPortNumber_ = ntohs(address.sin_port);
    }
    return "http://127.0.0.1:" + std::to_string(closedPortNumber_);
  }

  testsupport::ServiceProcess& Service() { return *service_; }
  std::string Url(const std::string& path) const { return service_->BaseUrl() + path; }

  // Value of the first header `name` of a recorded request ("" when absent),
  // and its position among the request's headers (-1 when absent).
  static std::string HeaderValue(const Json::Value& request, const std::string& name) {
    for (const Json::Value& pair : request["headers"])
      if (pair[0].asString() == name) return pair[1].asString();
    return "";
  }
  static int HeaderIndex(const Json::Value& request, const std::string& name) {
    int index = 0;
    for (const Json::Value& pair : request["headers"]) {
      if (pair[0].asString() == name) return index;
      index++;
    }
    return -1;
  }

 private:
  std::unique_ptr<testsupport::ServiceProcess> service_;
  int closedPort_ = -1;
  int closedPortNumber_ = 0;
};

}  // namespace nettest
