// JSON that the reader gives up on (nested deeper than it allows): every
// reader of the product answers as for a text that does not parse.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "InstallResult.h"
#include "JsonConfig.h"
#include "Log.h"
#include "PackageQuery.h"
#include "hostile_input.h"
#include "log_lines.h"
#include "machine_root.h"

namespace {

class HostileJsonTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    testsupport::WriteHostFile(DriveC() + "/logs/test.log", "");
    SetLogFile("C:\\logs\\test.log");
  }
  void TearDown() override {
    SetLogFile("");
    MachineRootTest::TearDown();
  }
  std::vector<std::string> Log() const {
    return testsupport::LogMessages(testsupport::ReadHostFile(DriveC() + "/logs/test.log"));
  }
};

const char* const NestedFiles[] = {"json_config/nested-1200-arrays.json",
                                   "json_config/bom-then-nested-1200-objects.json"};

TEST_F(HostileJsonTest, ConfigurationFileDoesNotLoad) {
  for (const char* name : NestedFiles) {
    SCOPED_TRACE(name);
    testsupport::WriteHostFile(DriveC() + "/cfg/update.json", hostile::Regression(name));
    JsonConfig config;
    EXPECT_FALSE(config.Load(L"C:/cfg/update.json"));
    EXPECT_EQ(config.GetPath(), L"C:\\cfg\\update.json") << "the path is kept for a later Save";
    EXPECT_TRUE(config.GetRoot().isNull()) << "nothing half-read stays behind";

    UpdateConfig update;
    update.updateUrl = L"kept";
    EXPECT_FALSE(ReadUpdateConfig(L"C:\\cfg\\update.json", update));
    EXPECT_EQ(update.updateUrl, L"kept");
  }
  EXPECT_TRUE(Log().empty()) << "a file that does not parse is not logged";
}

TEST_F(HostileJsonTest, PackageQueryReplyIsAFailure) {
  MainPackageInfo info;
  info.versionName = L"before";
  info.size = 7;
  EXPECT_EQ(ReadPackageInfoReply(hostile::Regression("package_reply/nested-1200-arrays.json"), info), -1);
  EXPECT_EQ(info.versionName, L"before");
  EXPECT_EQ(info.size, 7);
  // Nesting the reader takes is still read.
  EXPECT_EQ(ReadPackageInfoReply(std::string(100, '[') + std::string(100, ']'), info), -1);
  EXPECT_EQ(ReadPackageInfoReply("{\"code\": 2, \"data\": {\"versionName\": \"1.2\"}, \"x\": " + std::string(500, '[') +
                                     std::string(500, ']') + "}",
                                 info),
            2);
  EXPECT_EQ(info.versionName, L"1.2");
}

TEST_F(HostileJsonTest, StatisticsReplyIsADataParseError) {
  LogInstallUploadReply(hostile::Regression("statistics_reply/nested-1200-arrays.json"));
  EXPECT_EQ(Log(), std::vector<std::string>{"data parse error during upload install result: -1 ."});
}

}  // namespace
