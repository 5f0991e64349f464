// The connectivity test follows the machine's "network" setting.

#include "HttpClient.h"

#include "machine_root.h"

#include <gtest/gtest.h>

namespace {

class NetworkTest : public testsupport::MachineRootTest {};

TEST_F(NetworkTest, ConnectedStateFollowsTheMachine) {
  WriteMachineJson(R"({"network": false})");
  EXPECT_FALSE(IsNetworkConnected());
  WriteMachineJson(R"({"network": true})");
  EXPECT_TRUE(IsNetworkConnected());
}

}  // namespace
