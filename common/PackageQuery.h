// The package query: asks the web service which version of a package is
// current, and where and how large it is (signed GET, JSON reply).
#pragma once

#include <cstdint>
#include <string>

// The service's description of one package.
struct MainPackageInfo {
  std::wstring versionName;  // as shown to people
  int32_t versionCode = 0;
  std::wstring downloadUrl;
  std::wstring text;         // what is new
  int64_t size = 0;          // bytes (sent as a 32-bit JSON integer)
  std::wstring md5;          // 32 hex digits, compared as text
};

// Sends "?channel=portal&packageName=<name>&versionCode=<code>" (nothing
// escaped) to the update URL and fills `info` from the reply's "data",
// member by member in the order of the record. Returns the reply's "code"
// (0 when absent; 2 means a newer version exists), or -1 for a transport
// failure, a reply that does not parse, "code" -1 (info untouched) or a JSON
// type error (the fields read before it keep their new values).
// Texts are carried as UTF-8 whatever the ANSI code page.
int QueryMainPackageInfo(const std::wstring& updateUrl, const std::wstring& packageName,
                         const std::wstring& versionCode, MainPackageInfo& info);

// The reading half of the query: fills `info` from a reply body as above and
// returns "code", or -1 for a body that does not parse (whatever its bytes),
// "code" -1 or a JSON type error.
int ReadPackageInfoReply(const std::string& reply, MainPackageInfo& info);
