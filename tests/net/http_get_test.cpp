// The signed GET against the demo service.

#include "HttpClient.h"
#include "StringConvert.h"

#include "net_fixture.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <ctime>

namespace {

std::string OpenSslMd5Hex(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < length; i++) {
    text += digits[digest[i] >> 4];
    text += digits[digest[i] & 15];
  }
  return text;
}

class HttpGetSignedTest : public nettest::ServiceTest {};

TEST_F(HttpGetSignedTest, SendsUrlAndQueryWithTimestampThenToken) {
  Service().WriteCatalogue(R"({"packages": {"ravlo": {"versionCode": 3, "versionName": "1.3"}}})");
  std::string reply = "left over";
  long before = static_cast<long>(std::time(nullptr));
  ASSERT_EQ(HttpGetSigned(Url("/pc/package/query"), "?channel=portal&packageName=ravlo&versionCode=1", reply), 0);
  long after = static_cast<long>(std::time(nullptr));

  Json::Value request = Service().Requests("query").at(0);
  EXPECT_EQ(request["target"].asString(), "/pc/package/query?channel=portal&packageName=ravlo&versionCode=1");
  EXPECT_TRUE(request["tokenValid"].asBool());

  // "TIMESTAMP: " then "TOKEN: ", the token being the MD5 of key and stamp.
  int stampAt = HeaderIndex(request, "TIMESTAMP");
  int tokenAt = HeaderIndex(request, "TOKEN");
  ASSERT_GE(stampAt, 0);
  EXPECT_EQ(tokenAt, stampAt + 1);
  std::string stamp = HeaderValue(request, "TIMESTAMP");
  long seconds = std::strtol(stamp.c_str(), nullptr, 10);
  EXPECT_EQ(std::to_string(seconds), stamp);
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
  std::string token = HeaderValue(request, "TOKEN");
  EXPECT_EQ(token, OpenSslMd5Hex(std::string(TokenKey) + stamp));
  EXPECT_EQ(token, SignedGetToken(stamp));
  EXPECT_EQ(SignedGetToken(stamp), SignedGetToken(stamp));

  // The reply replaces what the string held.
  Json::CharReaderBuilder builder;
  Json::Value root;
  std::string errors;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  ASSERT_TRUE(reader->parse(reply.data(), reply.data() + reply.size(), &root, &errors)) << reply;
  EXPECT_EQ(root["code"].asInt(), 2);
  EXPECT_EQ(root["data"]["versionName"].asString(), "1.3");
}

TEST_F(HttpGetSignedTest, QueryTextIsSentUnescaped) {
  std::string reply;
  ASSERT_EQ(HttpGetSigned(Url("/pc/package/query"), "?channel=portal&packageName=a&b=c&versionCode=1", reply), 0);
  Json::Value request = Service().Requests("query").at(0);
  EXPECT_EQ(request["target"].asString(), "/pc/package/query?channel=portal&packageName=a&b=c&versionCode=1");
  EXPECT_EQ(request["params"]["packageName"].asString(), "a");
  EXPECT_EQ(request["params"]["b"].asString(), "c");
}

TEST_F(HttpGetSignedTest, AnsiAddressIsConvertedToUtf8) {
  for (int codePage : {936, 65001}) {
    SCOPED_TRACE(codePage);
    WriteMachineJson("{\"ansiCodePage\": " + std::to_string(codePage) + "}");
    std::string reply;
    std::string query = "?channel=portal&packageName=" + WideToAnsi(L"中文包") + "&versionCode=1";
    ASSERT_EQ(HttpGetSigned(Url("/pc/package/query"), query, reply), 0);
    EXPECT_EQ(Service().Requests("query").back()["params"]["packageName"].asString(), WideToUtf8(L"中文包"));
  }
}

TEST_F(HttpGetSignedTest, ErrorStatusAndNonJsonBodiesComeBackAsTheyAre) {
  Service().SetSwitches(R"({"query": {"status": 502, "body": "<html>bad gateway</html>"}})");
  std::string reply;
  EXPECT_EQ(HttpGetSigned(Url("/pc/package/query"), "?channel=portal", reply), 0);
  EXPECT_EQ(reply, "<html>bad gateway</html>");
}

TEST_F(HttpGetSignedTest, RefusedConnectionIsATransportFailure) {
  std::string reply = "x";
  EXPECT_EQ(HttpGetSigned(ClosedPortUrl() + "/pc/package/query", "?a=1", reply), CURLE_COULDNT_CONNECT);
  EXPECT_EQ(reply, "");
}

}  // namespace
