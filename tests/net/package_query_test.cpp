// The package query against the demo service: its request and its reply table.

#include "PackageQuery.h"
#include "StringConvert.h"

#include "net_fixture.h"

namespace {

class PackageQueryTest : public nettest::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    Service().WritePackageFile("main_1.2.7z", 4321);
  }
  std::wstring QueryUrl() { return Utf8ToWide(Service().QueryUrl()); }
  // A catalogue whose package "ravlo" answers with `reply` as it stands.
  void Reply(const std::string& reply) {
    Json::Value catalogue;
    catalogue["packages"]["ravlo"]["reply"] = reply;
    Service().WriteCatalogue(Json::FastWriter().write(catalogue));
  }
  static MainPackageInfo Previous() {
    MainPackageInfo info;
    info.versionName = L"prev";
    info.versionCode = 99;
    info.downloadUrl = L"prev-url";
    info.text = L"prev-text";
    info.size = 77;
    info.md5 = L"prev-md5";
    return info;
  }
};

TEST_F(PackageQueryTest, NewerAndCurrentVersionsFromTheCatalogue) {
  Service().WriteCatalogue(R"({"packages": {"ravlo": {"versionCode": 12, "versionName": "1.2.0",
      "text": "新版本", "file": "main_1.2.7z"}}})");
  MainPackageInfo info;
  EXPECT_EQ(QueryMainPackageInfo(QueryUrl(), L"ravlo", L"11", info), 2);
  EXPECT_EQ(info.versionCode, 12);
  EXPECT_EQ(info.versionName, L"1.2.0");
  EXPECT_EQ(info.downloadUrl, Utf8ToWide(Url("/files/main_1.2.7z")));
  EXPECT_EQ(info.text, L"新版本");
  EXPECT_EQ(info.size, 4321);
  EXPECT_EQ(info.md5.size(), 32u);
  EXPECT_EQ(info.md5.find_first_not_of(L"0123456789abcdef"), std::wstring::npos);

  EXPECT_EQ(QueryMainPackageInfo(QueryUrl(), L"ravlo", L"12", info), 1);
  EXPECT_EQ(info.versionCode, 12);

  Json::Value request = Service().Requests("query").at(0);
  EXPECT_EQ(request["target"].asString(), "/pc/package/query?channel=portal&packageName=ravlo&versionCode=11");
  EXPECT_TRUE(request["tokenValid"].asBool());
}

TEST_F(PackageQueryTest, ReplyTable) {
  struct Case {
    const char* reply;
    int code;
    bool touched;  // false: info keeps Previous()
    MainPackageInfo after;
  } cases[] = {
      {"{}", 0, true, {L"", 0, L"", L"", 0, L""}},
      {R"({"code": -1, "data": {"versionCode": 5, "versionName": "x"}})", -1, false, {}},
      {R"({"code": 2, "data": {"versionCode": 5, "versionName": "1.5", "downloadUrl": "http://h/p.7z",
           "text": "t", "size": 2147483647, "md5": "0123456789abcdef0123456789abcdef"}})",
       2, true, {L"1.5", 5, L"http://h/p.7z", L"t", 2147483647, L"0123456789abcdef0123456789abcdef"}},
      {R"({"code": 2, "data": {"versionCode": 5, "versionName": "1.5", "downloadUrl": "u", "text": "t",
           "size": 3000000000, "md5": "m"}})",
       -1, true, {L"1.5", 5, L"u", L"t", 77, L"prev-md5"}},
      {R"({"code": 2, "data": {"versionCode": 5, "versionName": "1.5", "downloadUrl": "u", "text": "t",
           "size": "4321", "md5": "m"}})",
       -1, true, {L"1.5", 5, L"u", L"t", 77, L"prev-md5"}},
      {R"({"code": 2, "data": {"versionCode": 12.7}})", 2, true, {L"", 12, L"", L"", 0, L""}},
      {R"({"data": {"versionCode": 3, "versionName": "0.3"}})", 0, true, {L"0.3", 3, L"", L"", 0, L""}},
      {R"({"code": 1, "data": "none"})", -1, false, {}},
      {R"({"code": "2"})", -1, false, {}},
      {R"({"code": 2, "data": {"versionCode": "12"}})", -1, false, {}},
      {"[2]", -1, false, {}},
      {"<html><body>502 Bad Gateway</body></html>", -1, false, {}},
      {"", -1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    Reply(c.reply);
    MainPackageInfo info = Previous();
    EXPECT_EQ(QueryMainPackageInfo(QueryUrl(), L"ravlo", L"1", info), c.code);
    const MainPackageInfo& expected = c.touched ? c.after : Previous();
    EXPECT_EQ(info.versionName, expected.versionName);
    EXPECT_EQ(info.versionCode, expected.versionCode);
    EXPECT_EQ(info.downloadUrl, expected.downloadUrl);
    EXPECT_EQ(info.text, expected.text);
    EXPECT_EQ(info.size, expected.size);
    EXPECT_EQ(info.md5, expected.md5);
  }
}

TEST_F(PackageQueryTest, ValuesGoIntoTheAddressUnescaped) {
  MainPackageInfo info;
  QueryMainPackageInfo(QueryUrl(), L"ravlo&extra=1", L"3", info);
  Json::Value request = Service().Requests("query").at(0);
  EXPECT_EQ(request["target"].asString(), "/pc/package/query?channel=portal&packageName=ravlo&extra=1&versionCode=3");
  EXPECT_EQ(request["params"]["packageName"].asString(), "ravlo");
  EXPECT_EQ(request["params"]["extra"].asString(), "1");
}

TEST_F(PackageQueryTest, TextsOutsideAsciiReachTheServiceAsUtf8InEveryCodePage) {
  Service().WriteCatalogue(R"({"packages": {"加速器": {"versionCode": 2, "versionName": "二"}}})");
  for (int codePage : {65001, 936, 1252}) {
    SCOPED_TRACE(codePage);
    WriteMachineJson("{\"ansiCodePage\": " + std::to_string(codePage) + "}");
    MainPackageInfo info;
    EXPECT_EQ(QueryMainPackageInfo(QueryUrl(), L"加速器", L"1", info), 2);
    EXPECT_EQ(info.versionName, L"二");
    EXPECT_EQ(Service().Requests("query").back()["params"]["packageName"].asString(), WideToUtf8(L"加速器"));
  }
}

TEST_F(PackageQueryTest, TransportFailureAndErrorStatus) {
  Service().SetSwitches(R"({"query": {"status": 500, "body": "{\"code\": 2, \"data\": {\"versionCode\": 4}}"}})");
  MainPackageInfo info;
  // Only the body counts, not the status.
  EXPECT_EQ(QueryMainPackageInfo(QueryUrl(), L"ravlo", L"1", info), 2);
  EXPECT_EQ(info.versionCode, 4);

  info = Previous();
  EXPECT_EQ(QueryMainPackageInfo(Utf8ToWide(ClosedPortUrl() + "/pc/package/query"), L"ravlo", L"1", info), -1);
  EXPECT_EQ(info.versionCode, 99);
}

}  // namespace
