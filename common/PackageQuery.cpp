#include "PackageQuery.h"

#include "HttpClient.h"
#include "JsonRead.h"
#include "StringConvert.h"

#include <json/json.h>

#include <exception>

int QueryMainPackageInfo(const std::wstring& updateUrl, const std::wstring& packageName,
                         const std::wstring& versionCode, MainPackageInfo& info) {
  std::string query = "?channel=portal&packageName=" + WideToUtf8(packageName) +
                      "&versionCode=" + WideToUtf8(versionCode);
  // The address is UTF-8 already: it is sent without a second conversion.
  std::string reply;
  if (HttpGetSignedUtf8(WideToUtf8(updateUrl) + query, reply) != 0) return -1;

  return ReadPackageInfoReply(reply, info);
}

int ReadPackageInfoReply(const std::string& reply, MainPackageInfo& info) {
  Json::Reader reader(Json::Features::all());
  Json::Value document;
  if (!JsonParseText(reader, reply, document)) return -1;

  try {
    const Json::Value& root = document;
    int32_t code = JsonReadInt(root["code"]);
    if (code == -1) return -1;
    const Json::Value& data = root["data"];
    info.versionCode = JsonReadInt(data["versionCode"]);
    info.versionName = Utf8ToWide(JsonReadString(data["versionName"]));
    info.downloadUrl = Utf8ToWide(JsonReadString(data["downloadUrl"]));
    info.text = Utf8ToWide(JsonReadString(data["text"]));
    info.size = JsonReadInt(data["size"]);
    info.md5 = Utf8ToWide(JsonReadString(data["md5"]));
    return code;
  } catch (const std::exception&) {
    return -1;
  }
}
