#include "StringConvert.h"

#include <windows.h>

#include <cstdio>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

// Measure, then convert the NUL-terminated input; the result drops the
// terminator that both counts include.
std::wstring MultiToWide(UINT codePage, const std::string& text) {
  if (text.empty()) return std::wstring();
  const int needed = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
  if (needed <= 0) return std::wstring();
  std::vector<wchar_t> buffer(static_cast<size_t>(needed));
  const int written = MultiByteToWideChar(codePage, 0, text.c_str(), -1, buffer.data(), needed);
  if (written <= 0) return std::wstring();
  return std::wstring(buffer.data(), static_cast<size_t>(written) - 1);
}

std::string WideToMulti(UINT codePage, const std::wstring& text) {
  if (text.empty()) return std::string();
  const int needed = WideCharToMultiByte(codePage, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::string();
  std::vector<char> buffer(static_cast<size_t>(needed));
  const int written = WideCharToMultiByte(codePage, 0, text.c_str(), -1, buffer.data(), needed, nullptr, nullptr);
  if (written <= 0) return std::string();
  return std::string(buffer.data(), static_cast<size_t>(written) - 1);
}

// Breaks seconds since 1970 down as UTC (proleptic Gregorian calendar).
struct UtcFields {
  int64_t year;
  int month, day, hour, minute, second;
};

UtcFields BreakDownUtc(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  // Civil date from a day count, after H. Hinnant's algorithm.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  UtcFields f;
  f.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  f.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  f.year = yoe + era * 400 + (f.month <= 2 ? 1 : 0);
  f.hour = static_cast<int>(rest / 3600);
  f.minute = static_cast<int>(rest / 60 % 60);
  f.second = static_cast<int>(rest % 60);
  return f;
}

int64_t CurrentSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace

std::string WideToAnsi(const std::wstring& text) { return WideToMulti(CP_ACP, text); }

std::wstring AnsiToWide(const std::string& text) { return MultiToWide(CP_ACP, text); }

std::wstring Utf8ToWide(const std::string& text) { return MultiToWide(CP_UTF8, text); }

std::string WideToUtf8(const std::wstring& text) { return WideToMulti(CP_UTF8, text); }

std::wstring ToLower(const std::wstring& text) {
  std::wstring lower(text);
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return lower;
}

std::string AnsiToUtf8(const std::string& text) {
  // ANSI -> wide buffer -> UTF-8 buffer; both measured with their terminators.
  const int wideNeeded = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (wideNeeded <= 0) return std::string();
  std::vector<wchar_t> wide(static_cast<size_t>(wideNeeded));
  if (MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), wideNeeded) <= 0) return std::string();
  const int utf8Needed = WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
  if (utf8Needed <= 0) return std::string();
  std::vector<char> utf8(static_cast<size_t>(utf8Needed));
  if (WideCharToMultiByte(CP_UTF8, 0, wide.data(), -1, utf8.data(), utf8Needed, nullptr, nullptr) <= 0) {
    return std::string();
  }
  return std::string(utf8.data());
}

std::wstring UtcTimestampAt(int64_t secondsSince1970) {
  const UtcFields f = BreakDownUtc(secondsSince1970);
  wchar_t text[64];
  std::swprintf(text, sizeof text / sizeof text[0], L"%04lld%02d%02d%02d%02d%02d", static_cast<long long>(f.year),
                f.month, f.day, f.hour, f.minute, f.second);
  return text;
}

std::wstring UtcDateAt(int64_t secondsSince1970) {
  const UtcFields f = BreakDownUtc(secondsSince1970);
  wchar_t text[64];
  std::swprintf(text, sizeof text / sizeof text[0], L"%04lld-%02d-%02d", static_cast<long long>(f.year), f.month,
                f.day);
  return text;
}

std::wstring UtcTimestamp() { return UtcTimestampAt(CurrentSeconds()); }

std::wstring UtcDate() { return UtcDateAt(CurrentSeconds()); }

int32_t NowSecondsAt(int64_t secondsSince1970) {
  // The low 32 bits, read as signed: negative from 2038-01-19 03:14:08 on.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(secondsSince1970) & 0xFFFFFFFFu));
}

int32_t NowSeconds() { return NowSecondsAt(CurrentSeconds()); }
