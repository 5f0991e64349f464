// The outcome of one package attempt of the updater as it is reported to
// the web service's statistics endpoint.
#pragma once

#include <cstdint>
#include <string>

struct UpdateResult {
  std::wstring macAddress;  // empty without a qualifying adapter
  std::wstring errorMsg;    // UpdateResultText[errorCode]
  int32_t updateObj = 0;    // UpdateObject: 0 updater, 1 main, 2 delta package
  int32_t errorCode = 0;    // UpdateResultCode of the package step
  int64_t phone = 0;        // the signed-in user's phone number, 0 when unknown
  int32_t startedAt = 0;    // seconds since 1970 (UTC)
  int32_t endedAt = 0;
};

// Before the package step: the machine's MAC address, the start time and
// the phone number from the product's settings file.
void BeginUpdateResult(UpdateResult& record);

// After it: the result, the end time and the text, then the upload to the
// service URL of the product's Uninstall entry.
void FinishUpdateResult(UpdateResult& record, int code, int object);

// POSTs the record to serviceUrl + "/pc/statistic/uploadUpdateFigure"; the
// outcome is only logged.
void UploadUpdateResult(const std::wstring& serviceUrl, const UpdateResult& record);

// body + "&phone=".
std::string AppendPhoneParam(const std::string& body);

// The leading decimal number of a text (blanks and one sign allowed before
// it); 0 when there is none or it is beyond the 64-bit range.
int64_t ParsePhoneNumber(const std::string& text);
