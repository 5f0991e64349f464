#include "UpdateResult.h"

#include <shlobj.h>

#include <cctype>
#include <cstdint>
#include <exception>

#include <json/json.h>

#include "Constants.h"
#include "HttpClient.h"
#include "JsonConfig.h"
#include "JsonRead.h"
#include "Log.h"
#include "MxUpdateKernel.h"
#include "StringConvert.h"
#include "SystemUtils.h"

namespace {

// The product's settings file: <AppData>/vantorixravlo/config.json.
std::wstring SettingsFilePath() {
  wchar_t folder[MAX_PATH] = {0};
  if (SHGetFolderPathW(NULL, CSIDL_APPDATA, NULL, 0, folder) != S_OK) return std::wstring();
  return std::wstring(folder) + UrlPathConfigJson;
}

int64_t ReadPhoneNumber() {
  try {
    JsonConfig settings;
    settings.Load(SettingsFilePath());
    std::string phone;
    settings.GetPhoneNumber(phone);
    return ParsePhoneNumber(phone);
  } catch (...) {
    // A settings file the JSON reader cannot take at all.
    return 0;
  }
}

}  // namespace

int64_t ParsePhoneNumber(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && isspace((unsigned char)text[at])) at++;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    at++;
  }
  if (at >= text.size() || !isdigit((unsigned char)text[at])) return 0;
  // Accumulated as a negative number, which reaches INT64_MIN too.
  int64_t value = 0;
  for (; at < text.size() && isdigit((unsigned char)text[at]); at++) {
    int digit = text[at] - '0';
    if (value < (INT64_MIN + digit) / 10) return 0;
    value = value * 10 - digit;
  }
  if (negative) return value;
  if (value == INT64_MIN) return 0;
  return -value;
}

void BeginUpdateResult(UpdateResult& record) {
  GetMacAddress(record.macAddress);
  record.startedAt = NowSeconds();
  record.phone = ReadPhoneNumber();
}

void FinishUpdateResult(UpdateResult& record, int code, int object) {
  record.updateObj = object;
  record.errorCode = code;
  record.endedAt = NowSeconds();
  record.errorMsg = UpdateResultText[code];
  UploadUpdateResult(GetUpdateKernel()->GetServerUrl(), record);
}

std::string AppendPhoneParam(const std::string& body) { return body + "&phone="; }

void UploadUpdateResult(const std::wstring& serviceUrl, const UpdateResult& record) {
  WriteLog("start to upload update result.");
  std::string url = WideToUtf8(serviceUrl) + "/pc/statistic/uploadUpdateFigure";
  std::string headers = "Content-Type:application/x-www-form-urlencoded";
  std::string body = "macAddress=" + WideToAnsi(record.macAddress) +
                     "&updateObj=" + std::to_string(record.updateObj) +
                     "&errorCode=" + std::to_string(record.errorCode) +
                     "&errorMsg=" + WideToAnsi(record.errorMsg) +
                     "&startedAt=" + std::to_string(record.startedAt) +
                     "&endedAt=" + std::to_string(record.endedAt);
  if (record.phone != 0) body = AppendPhoneParam(body) + std::to_string(record.phone);
  std::string reply;
  if (HttpPost(url, headers, body, reply) == 0) {
    Json::Value root;
    bool parsed = false;
    try {
      Json::Reader reader(Json::Features::all());
      parsed = reader.parse(reply, root);
    } catch (...) {
      parsed = false;  // nesting beyond the reader's limit
    }
    if (!parsed) {
      WriteLog("data parse error during uploading update result: %d .", -1);
    } else {
      try {
        const Json::Value& document = root;
        int errCode = JsonReadInt(document["errCode"]);
        if (errCode != 0) WriteLog("upload update result error: %d .", errCode);
      } catch (const std::exception&) {
        // Not an object, or an "errCode" that is no 32-bit integer.
        WriteLog("upload update result error: %s .", "errCode is not an integer");
      }
    }
  }
  WriteLog("finish to upload update result.");
}
