// A machine root with the demo service running over <root>/service.
#pragma once

#include "service_process.h"

#include "machine_root.h"

#include <gtest/gtest.h>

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
    service_.reset();
    MachineRootTest::TearDown();
  }
  virtual bool Tls() const { return false; }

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
};

}  // namespace nettest
