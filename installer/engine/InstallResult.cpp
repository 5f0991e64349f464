#include "InstallResult.h"

#include <exception>
#include <string>

#include <json/json.h>

#include "StringConvert.h"
#include "HttpClient.h"
#include "JsonRead.h"
#include "Log.h"

int StatisticsUploader::UploadInstallResult(const std::wstring& serviceUrl, const InstallResult& record) {
  WriteLog("start to upload install result.");
  std::string url = WideToUtf8(serviceUrl) + "/pc/statistic/uploadInstallFigure";
  std::string headers = "Content-Type:application/x-www-form-urlencoded";
  std::string body = "macAddress=" + WideToAnsi(record.macAddress) +
                     "&stage=" + std::to_string(record.stage) +
                     "&errorCode=" + std::to_string(record.errorCode) +
                     "&errorMsg=" + WideToAnsi(record.errorMsg) +
                     "&startedAt=" + std::to_string(record.startedAt) +
                     "&endedAt=" + std::to_string(record.endedAt);
  std::string reply;
  if (HttpPost(url, headers, body, reply) == 0)
    LogInstallUploadReply(reply);
  WriteLog("finish to upload install result.");
  return 0;
}

void LogInstallUploadReply(const std::string& reply) {
  Json::Value root;
  Json::Reader reader;
  if (!JsonParseText(reader, reply, root)) {
    WriteLog("data parse error during upload install result: %d .", -1);
    return;
  }
  // An "errCode" that is not an integer counts as a reply error.
  int errCode = 0;
  try {
    errCode = root.isObject() ? root["errCode"].asInt() : 0;
    if (!root.isObject() && !root.isNull())
      errCode = -1;
  } catch (const std::exception&) {
    errCode = -1;
  }
  if (errCode != 0)
    WriteLog("upload install result error: %d .", errCode);
}
