// The outcome of one install attempt as it is reported to the web service's
// statistics endpoint, and the uploader that sends it.
#pragma once

#include <cstdint>
#include <string>

struct InstallResult {
  std::wstring macAddress;  // six upper-case hex pairs joined by "-"; empty without an adapter
  std::wstring errorMsg;    // InstallResultText[errorCode]
  int32_t stage = 0;        // always 0
  int32_t errorCode = 0;    // the InstallResultCode of the attempt
  int32_t startedAt = 0;    // seconds since 1970 (UTC), when the record was begun
  int32_t endedAt = 0;      // the same, when it was finished
};

// The progress window begins the record just before the install runs and
// finishes and uploads it right after (MxInstallProgressWnd).

class StatisticsUploader {
 public:
  // POSTs the record to serviceUrl + "/pc/statistic/uploadInstallFigure";
  // the outcome is only logged. Always 0.
  int UploadInstallResult(const std::wstring& serviceUrl, const InstallResult& record);
};

// Logs what the service answered to an upload (a reply that does not parse,
// whatever its bytes, or a non-zero "errCode"); nothing for {"errCode":0}.
void LogInstallUploadReply(const std::string& reply);
