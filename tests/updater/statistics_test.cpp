// The update statistics as the demo service receives them.
#include "UpdateResult.h"

#include <windows.h>

#include "Constants.h"
#include "HttpClient.h"
#include "Log.h"
#include "MxUpdateKernel.h"
#include "RegistryKey.h"
#include "StringConvert.h"
#include "case_name.h"
#include "log_lines.h"
#include "net_fixture.h"

namespace {

class StatisticsTest : public nettest::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    SetLogFile("C:\\stats.log");
    SetHttpTransferLimits(5000, 5);
  }
  std::vector<std::string> Log() const {
    return testsupport::LogMessages(testsupport::ReadHostFile(DriveC() + "/stats.log"));
  }
  std::string ReceivedBody() {
    std::vector<Json::Value> received = Service().Requests("update");
    EXPECT_EQ(received.size(), 1u);
    return received.empty() ? "" : received[0]["body"].asString();
  }
  static UpdateResult Record(int64_t phone) {
    UpdateResult record;
    record.macAddress = L"00-1A-2B-3C-4D-5E";
    record.errorMsg = UpdateResultText[1];
    record.updateObj = 1;
    record.errorCode = 1;
    record.phone = phone;
    record.startedAt = 1700000000;
    record.endedAt = 1700000042;
    return record;
  }
};

TEST_F(StatisticsTest, FieldsInOrderAndThePhoneOnlyWhenKnown) {
  UploadUpdateResult(Utf8ToWide(Service().BaseUrl()), Record(0));
  EXPECT_EQ(ReceivedBody(),
            "macAddress=00-1A-2B-3C-4D-5E&updateObj=1&errorCode=1&errorMsg=\xE6\x9B\xB4\xE6\x96\xB0\xE4\xB8\x8B"
            "\xE8\xBD\xBD\xE5\xA4\xB1\xE8\xB4\xA5&startedAt=1700000000&endedAt=1700000042");
  EXPECT_EQ(Service().Requests("update").at(0)["path"].asString(), "/pc/statistic/uploadUpdateFigure");
  EXPECT_EQ(Log(), (std::vector<std::string>{"start to upload update result.", "finish to upload update result."}));
}

TEST_F(StatisticsTest, AKnownPhoneNumberComesLast) {
  UploadUpdateResult(Utf8ToWide(Service().BaseUrl()), Record(13800138000LL));
  const std::string body = ReceivedBody();
  const std::string tail = "&endedAt=1700000042&phone=13800138000";
  ASSERT_GE(body.size(), tail.size());
  EXPECT_EQ(body.substr(body.size() - tail.size()), tail);
  EXPECT_EQ(AppendPhoneParam("a=1"), "a=1&phone=");
}

struct ReplyCase {
  std::string name;
  std::string switches;
  std::string logLine;  // between the start and finish lines; empty: none
};

void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class StatisticsReplyTest : public StatisticsTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(StatisticsReplyTest, IsOnlyLogged) {
  Service().SetSwitches(GetParam().switches);
  UploadUpdateResult(Utf8ToWide(Service().BaseUrl()), Record(0));
  std::vector<std::string> expected{"start to upload update result."};
  if (!GetParam().logLine.empty()) expected.push_back(GetParam().logLine);
  expected.push_back("finish to upload update result.");
  EXPECT_EQ(Log(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, StatisticsReplyTest,
    ::testing::Values(
        ReplyCase{"accepted", "", ""},
        ReplyCase{"not json", R"({"statistics": {"body": "<html>busy</html>"}})",
                  "data parse error during uploading update result: -1 ."},
        ReplyCase{"error code", R"({"statistics": {"body": "{\"errCode\": 17}"}})", "upload update result error: 17 ."},
        ReplyCase{"error code as text", R"({"statistics": {"body": "{\"errCode\": \"17\"}"}})",
                  "upload update result error: errCode is not an integer ."},
        ReplyCase{"error code beyond 32 bits", R"({"statistics": {"body": "{\"errCode\": 4294967296}"}})",
                  "upload update result error: errCode is not an integer ."},
        ReplyCase{"array", R"({"statistics": {"body": "[1]"}})",
                  "upload update result error: errCode is not an integer ."},
        ReplyCase{"nested beyond the reader's limit",
                  R"({"statistics": {"body": ")" + std::string(5000, '[') + R"("}})",
                  "data parse error during uploading update result: -1 ."},
        ReplyCase{"error status with an accepted body", R"({"statistics": {"status": 500}})", ""}),
    testsupport::CaseName());

TEST_F(StatisticsTest, TransferFailureLogsOnlyStartAndFinish) {
  UploadUpdateResult(Utf8ToWide(ClosedPortUrl()), Record(0));
  EXPECT_EQ(Log(), (std::vector<std::string>{"start to upload update result.", "finish to upload update result."}));
}

// A whole record: MAC address of the machine, phone number of the product's
// settings file, the service address of the Uninstall entry.
TEST_F(StatisticsTest, BeginAndFinishSendTheRecordToTheUninstallEntrysService) {
  WriteMachineJson(R"({"adapters": [{"type": 6, "mac": "00-1A-2B-3C-4D-5E"}]})");
  testsupport::WriteHostFile(DriveC() + "/Users/User/AppData/Roaming/vantorixravlo/config.json",
                             R"({"ui": {"auth": {"phoneNumber": "13912345678"}}})");
  RegistryKey key(HKEY_LOCAL_MACHINE, NULL, L"", KEY_ALL_ACCESS, false);
  ASSERT_TRUE(key.CreateKey(RegUninstallKey + RegProductKey));
  std::wstring url = Utf8ToWide(Service().BaseUrl());
  ASSERT_EQ(RegSetValueExW(key.GetKey(), L"Url", 0, REG_SZ, reinterpret_cast<const BYTE*>(url.c_str()),
                           static_cast<DWORD>((url.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  key.Close();

  UpdateResult record;
  BeginUpdateResult(record);
  EXPECT_EQ(record.phone, 13912345678LL);
  FinishUpdateResult(record, 2, 0);
  const std::string body = ReceivedBody();
  const std::string head = "macAddress=00-1A-2B-3C-4D-5E&updateObj=0&errorCode=2&errorMsg=" +
                           WideToUtf8(UpdateResultText[2]) + "&startedAt=" + std::to_string(record.startedAt) +
                           "&endedAt=" + std::to_string(record.endedAt) + "&phone=13912345678";
  EXPECT_EQ(body, head);
  EXPECT_LE(record.startedAt, record.endedAt);
}

TEST_F(StatisticsTest, NoAdapterAndNoSettingsFile) {
  WriteMachineJson(R"({"adapters": []})");
  UpdateResult record;
  BeginUpdateResult(record);
  EXPECT_EQ(record.phone, 0);
  UploadUpdateResult(Utf8ToWide(Service().BaseUrl()), record);
  EXPECT_EQ(ReceivedBody().rfind("macAddress=&updateObj=", 0), 0u);
}

}  // namespace
