// The programs' HTTP traffic over libcurl's easy interface: a form POST, a
// GET signed with a time stamp and a token, and a resumable file download.
// Every call blocks its thread until the transfer has ended.
//
// TLS: certificates and host names are always verified (libcurl's defaults),
// whatever the address; plain "http" addresses work as they are.
//
// Transfer limits: every transfer has a connect time-out (30 s) and a stall
// limit of 60 s. A package query or a statistics upload stalls below 1 byte
// per second, may take 60 s in all, and its reply may hold at most 1 MiB:
// more is a transfer error (CURLE_WRITE_ERROR), and so is the time limit
// (CURLE_OPERATION_TIMEDOUT). A download has no limit on its whole time but
// stalls below 1 KiB per second, as download tools count a stall; a slow
// download that keeps above that is never cut. The programs take the limits
// from nothing outside: only SetHttpTransferLimits changes them for a
// process (tests shorten them; 0 for a limit goes back to its default).
#pragma once

#include <curl/curl.h>

#include <string>

// Receives libcurl's download figures: (total bytes, bytes done).
typedef void (*DownloadProgressFn)(double total, double done);

// Key of the signed GET's token.
extern const char TokenKey[];
// User agent of downloads.
extern const char DownloadUserAgent[];

// True when the machine has a network connection (InternetGetConnectedState).
bool IsNetworkConnected();

// POSTs `body` to `url` with the header lines of `headers` (joined by "&"),
// both converted from the ANSI code page to UTF-8. The reply body is appended
// to `reply`, which is then cut at its first NUL byte. Returns libcurl's
// result (0 success); 2 when no handle can be made or anything is thrown.
// The HTTP status is not looked at.
int HttpPost(const std::string& url, const std::string& headers, const std::string& body,
             std::string& reply);

// GETs url + query (ANSI code page, converted to UTF-8) with the headers
// "TIMESTAMP: <seconds since 1970>" and "TOKEN: <MD5 hex of TokenKey and the
// stamp>". `reply` is set to the reply body. Returns libcurl's result (0
// success); 2 when no handle can be made. The HTTP status is not looked at.
int HttpGetSigned(const std::string& url, const std::string& query, std::string& reply);

// The same signed GET of an address that is UTF-8 already (no conversion).
int HttpGetSignedUtf8(const std::string& address, std::string& reply);

// The token the signed GET sends with a time-stamp text: 32 lower-case hex digits.
std::string SignedGetToken(const std::string& timestamp);

// The most bytes a reply to a package query or a statistics upload may hold.
const size_t MaxReplyBytes = 1024 * 1024;

// Downloads `url` into the file at `path` (ANSI code page), resuming after
// the bytes the file already holds. Redirects are followed (at most 5).
// True only when the transfer succeeded and the final status was 200; a
// resumed request answered 206 appends its bytes and still gives false.
// The body of an error answer (400 and above) never reaches the file. A
// resumed request that is not answered 206 from the file's end starts the
// file again from its first byte: a full answer (200) replaces the file's
// content, any other answer empties it and the request is sent once more
// without a range. `maxBytes` (the size the package query announced; 0 or
// less when it announced none) bounds the file: a file already longer starts again from nothing,
// and an answer that would make it longer fails the download and deletes
// the file, without writing the bytes beyond. A null `progress` aborts the
// transfer at its first progress report. A file that cannot be opened (a
// missing directory) fails before any request.
bool DownloadFile(const std::string& url, const std::string& path, DownloadProgressFn progress,
                  long long maxBytes = -1);

// Transfer limits for this process (see above).
struct HttpTransferLimits {
  long connectTimeoutMs;
  long stallSeconds;
  long requestTimeoutMs;  // whole package query or statistics upload
};
void SetHttpTransferLimits(long connectTimeoutMs, long stallSeconds, long requestTimeoutMs = 0);
HttpTransferLimits GetHttpTransferLimits();
// Sets a download's connect time-out and stall limit (below 1 KiB/s) on a
// transfer handle of another download routine, so that it obeys the same
// limits.
void ApplyHttpTransferLimits(CURL* curl);
// A download's stall speed: bytes per second.
const long DownloadStallBytesPerSecond = 1024;
// Sets what every package download asks for: the address, the download's
// user agent, followed redirects (at most 5), no signals, a GET.
void ApplyDownloadRequest(CURL* curl, const std::string& url);
