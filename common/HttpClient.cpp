// HTTP client over libcurl's easy interface.

#include "HttpClient.h"

#include "Md5.h"
#include "StringConvert.h"

#include <windows.h>
#include <wininet.h>

#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

const char TokenKey[] = "Uchkdgesft57211t5y66f9n9z7j1k28b30";
const char DownloadUserAgent[] =
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:13.0) Gecko/20100101 Firefox/13.0.1";

namespace {

const long DefaultConnectTimeoutMs = 30000;
const long DefaultStallSeconds = 60;
const long DefaultRequestTimeoutMs = 60000;
const long MaxRedirects = 5;
// What the progress callback returns to make libcurl abort.
const int AbortTransfer = 37;
// A download's receive buffer and the file's stdio buffer: large pieces mean
// few system calls per megabyte.
const long DownloadReceiveBufferSize = 256 * 1024;
const size_t DownloadFileBufferSize = 256 * 1024;

// Process-wide transfer limits set by SetHttpTransferLimits; 0 stands for
// the default.
std::atomic<long> connectTimeoutMs{0};
std::atomic<long> stallSeconds{0};
std::atomic<long> requestTimeoutMs{0};

// Frees a header list when the call ends, whichever way it ends.
class HeaderList {
 public:
  HeaderList() : list_(NULL) {}
  ~HeaderList() { curl_slist_free_all(list_); }
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;

  bool Append(const std::string& line) {
    curl_slist* grown = curl_slist_append(list_, line.c_str());
    if (grown == NULL) return false;
    list_ = grown;
    return true;
  }
  curl_slist* Get() const { return list_; }

 private:
  curl_slist* list_;
};

// Collects a reply body into a string, at most MaxReplyBytes of it: a
// longer body ends the transfer as a write error.
struct ReplySink {
  std::string* reply;
  size_t received;
};

size_t WriteCallback(char* data, size_t size, size_t count, void* userdata) {
  ReplySink* sink = static_cast<ReplySink*>(userdata);
  if (sink == NULL || sink->reply == NULL || data == NULL) return (size_t)-1;
  size_t bytes = size * count;
  if (bytes > MaxReplyBytes - sink->received) return 0;
  sink->reply->append(data, bytes);
  sink->received += bytes;
  return count;
}

// A package query's or a statistics upload's limits: connect time-out,
// stall below 1 byte/s, the whole request's time, the reply's size.
void ApplyRequestLimits(CURL* curl, ReplySink* sink) {
  HttpTransferLimits limits = GetHttpTransferLimits();
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteCallback);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.requestTimeoutMs);
}

// What a download's callbacks share.
struct DownloadState {
  CURL* curl;
  FILE* file;
  std::wstring path;          // the file, as a Windows path
  std::vector<char> buffer;  // the file's stdio buffer
  long long offset;          // bytes the file held before the request
  long long held;            // bytes the file holds now
  long long maxBytes;        // the most the file may hold, -1 for no bound
  DownloadProgressFn progress;
  bool bodyStarted;          // the final answer's first bytes have arrived
  bool discardBody;          // an error answer: its body is not written
  bool restart;              // a resumed request not answered 206 from its offset
  bool tooLarge;             // the answer would make the file longer than maxBytes
  long long rangeStart;      // first byte of a partial answer, -1 without one
};

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t length = strlen(prefix);
  if (text.size() < length) return false;
  for (size_t i = 0; i < length; i++) {
    if (tolower((unsigned char)text[i]) != tolower((unsigned char)prefix[i])) return false;
  }
  return true;
}

// Header lines never reach the file; a partial answer's start is noted.
size_t HeaderCallback(char* data, size_t size, size_t count, void* userdata) {
  DownloadState* state = static_cast<DownloadState*>(userdata);
  size_t bytes = size * count;
  std::string line(data, bytes);
  if (line.compare(0, 5, "HTTP/") == 0) {
    state->rangeStart = -1;  // a new answer (after a redirect)
  } else if (StartsWithNoCase(line, "Content-Range:")) {
    const char* bytesWord = strstr(line.c_str() + 14, "bytes");
    if (bytesWord != NULL) state->rangeStart = strtoll(bytesWord + 5, NULL, 10);
  }
  return bytes;
}

// Opens the download's file with its large stdio buffer.
FILE* OpenDownloadFile(DownloadState* state, const wchar_t* mode) {
  FILE* file = _wfopen(state->path.c_str(), mode);
  if (file != NULL) setvbuf(file, state->buffer.data(), _IOFBF, state->buffer.size());
  return file;
}

// Closes the file and opens it again, empty; NULL when that fails.
FILE* ReopenEmpty(DownloadState* state) {
  if (state->file != NULL) fclose(state->file);
  return OpenDownloadFile(state, L"wb");
}

// Writes the final answer's body into the file. An error answer's body is
// swallowed; a full answer to a resumed request starts the file again; any
// other answer to a resumed request but a partial one from the file's end
// ends the request, to be sent again from byte 0. No byte goes beyond
// maxBytes.
size_t DownloadWriteCallback(char* data, size_t size, size_t count, void* userdata) {
  DownloadState* state = static_cast<DownloadState*>(userdata);
  size_t bytes = size * count;
  if (!state->bodyStarted) {
    state->bodyStarted = true;
    long status = 0;
    curl_easy_getinfo(state->curl, CURLINFO_RESPONSE_CODE, &status);
    bool resumed = state->offset > 0;
    if (status >= 400) {
      state->discardBody = true;
      state->restart = resumed;
    } else if (status == 200 && resumed) {
      state->file = ReopenEmpty(state);
      if (state->file == NULL) return 0;
      state->held = 0;
    } else if (resumed && (status != 206 || state->rangeStart != state->offset)) {
      state->restart = true;
      return 0;
    }
    // A body announced longer than the file may grow is refused at once.
    curl_off_t length = -1;
    curl_easy_getinfo(state->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (!state->discardBody && state->maxBytes >= 0 && length > state->maxBytes - state->held) {
      state->tooLarge = true;
      return 0;
    }
  }
  if (state->discardBody) return bytes;
  if (state->maxBytes >= 0 && (long long)bytes > state->maxBytes - state->held) {
    state->tooLarge = true;
    return 0;
  }
  size_t wrote = fwrite(data, 1, bytes, state->file);
  state->held += (long long)wrote;
  return wrote;
}

int ProgressCallback(void* clientp, curl_off_t downloadTotal, curl_off_t downloadDone,
                     curl_off_t /*uploadTotal*/, curl_off_t /*uploadDone*/) {
  DownloadState* state = static_cast<DownloadState*>(clientp);
  if (state->progress == NULL) return AbortTransfer;
  state->progress((double)downloadTotal, (double)downloadDone);
  return 0;
}

}  // namespace

void SetHttpTransferLimits(long connectMs, long stall, long requestMs) {
  connectTimeoutMs = connectMs > 0 ? connectMs : 0;
  stallSeconds = stall > 0 ? stall : 0;
  requestTimeoutMs = requestMs > 0 ? requestMs : 0;
}

// No transfer may hang for ever: a connect time-out and a stall limit.
void ApplyDownloadRequest(CURL* curl, const std::string& url) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT, DownloadUserAgent);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MaxRedirects);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_POST, 0L);
}

void ApplyHttpTransferLimits(CURL* curl) {
  HttpTransferLimits limits = GetHttpTransferLimits();
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, DownloadStallBytesPerSecond);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
}

HttpTransferLimits GetHttpTransferLimits() {
  HttpTransferLimits limits;
  limits.connectTimeoutMs = connectTimeoutMs.load();
  if (limits.connectTimeoutMs == 0) limits.connectTimeoutMs = DefaultConnectTimeoutMs;
  limits.stallSeconds = stallSeconds.load();
  if (limits.stallSeconds == 0) limits.stallSeconds = DefaultStallSeconds;
  limits.requestTimeoutMs = requestTimeoutMs.load();
  if (limits.requestTimeoutMs == 0) limits.requestTimeoutMs = DefaultRequestTimeoutMs;
  return limits;
}

bool IsNetworkConnected() {
  DWORD flags = 0;
  return InternetGetConnectedState(&flags, 0) != FALSE;
}

int HttpPost(const std::string& url, const std::string& headers, const std::string& body,
             std::string& reply) {
  CURL* curl = curl_easy_init();
  if (curl == NULL) return 2;
  try {
    // Header lines are joined by "&"; every piece counts, even an empty one.
    HeaderList headerList;
    size_t start = 0;
    for (;;) {
      size_t amp = headers.find('&', start);
      std::string piece = headers.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
      if (!headerList.Append(AnsiToUtf8(piece))) throw std::bad_alloc();
      if (amp == std::string::npos) break;
      start = amp + 1;
    }
    std::string utf8Body = AnsiToUtf8(body);

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.Get());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, utf8Body.c_str());
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, NULL);
    ReplySink sink = {&reply, 0};
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    ApplyRequestLimits(curl, &sink);

    CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    curl = NULL;

    size_t nul = reply.find('\0');
    if (nul != std::string::npos) reply.resize(nul);
    return code;
  } catch (...) {
    if (curl != NULL) curl_easy_cleanup(curl);
    printf("[error]Post throw exception.  url[%s] \r\n", url.c_str());
    return 2;
  }
}

std::string SignedGetToken(const std::string& timestamp) {
  std::string keyed = std::string(TokenKey) + timestamp;
  char token[Md5HexSize];
  Md5HexString(keyed.data(), (uint32_t)keyed.size(), token);
  return token;
}

int HttpGetSigned(const std::string& url, const std::string& query, std::string& reply) {
  return HttpGetSignedUtf8(AnsiToUtf8(url + query), reply);
}

int HttpGetSignedUtf8(const std::string& address, std::string& reply) {
  std::string stamp = std::to_string(NowSeconds());
  std::string stampLine = "TIMESTAMP: " + stamp;
  std::string tokenLine = "TOKEN: " + SignedGetToken(stamp);
  reply.clear();

  CURL* curl = curl_easy_init();
  if (curl == NULL) return 2;
  HeaderList headerList;
  if (!headerList.Append(stampLine) || !headerList.Append(tokenLine)) {
    curl_easy_cleanup(curl);
    return 2;
  }
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "GET");
  curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.Get());
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, NULL);
  ReplySink sink = {&reply, 0};
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  ApplyRequestLimits(curl, &sink);

  CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return code;
}

namespace {

// One request of a download into the open file, from state->offset on.
CURLcode RunDownloadRequest(DownloadState* state, const std::string& url, long* status) {
  CURL* curl = state->curl;
  curl_easy_reset(curl);
  state->bodyStarted = false;
  state->discardBody = false;
  state->restart = false;
  state->rangeStart = -1;
  state->held = state->offset;

  ApplyDownloadRequest(curl, url);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, HeaderCallback);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, state);
  // The range is asked for directly (not as a libcurl resume), so that a
  // server that answers the whole file can still be taken.
  std::string range;
  if (state->offset > 0) {
    range = std::to_string(state->offset) + "-";
    curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
  }
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, state);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DownloadWriteCallback);
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, DownloadReceiveBufferSize);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ProgressCallback);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, state);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
  ApplyHttpTransferLimits(curl);

  CURLcode code = curl_easy_perform(curl);
  *status = 0;
  if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, status);
  // An answer without a body to a resumed request: a full one is the
  // (empty) file; any other but a partial one starts the file again.
  if (code == CURLE_OK && state->offset > 0 && !state->bodyStarted) {
    if (*status == 200) {
      state->file = ReopenEmpty(state);
      state->held = 0;
    } else if (*status != 206) {
      state->restart = true;
    }
  }
  return code;
}

}  // namespace

bool DownloadFile(const std::string& url, const std::string& path, DownloadProgressFn progress,
                  long long maxBytes) {
  DownloadState state;
  state.curl = NULL;
  state.path = AnsiToWide(path);
  state.progress = progress;
  state.maxBytes = maxBytes > 0 ? maxBytes : -1;  // 0: no size announced
  state.tooLarge = false;
  state.buffer.resize(DownloadFileBufferSize);

  // Every write goes to the end; what the file holds already is skipped.
  state.file = state.path.empty() ? NULL : OpenDownloadFile(&state, L"ab+");
  if (state.file == NULL) return false;
  fseek(state.file, 0, SEEK_END);
  long size = ftell(state.file);
  state.offset = size > 0 ? size : 0;
  // A file longer than the package can be no part of it.
  if (state.maxBytes >= 0 && state.offset > state.maxBytes) {
    state.file = ReopenEmpty(&state);
    if (state.file == NULL) return false;
    state.offset = 0;
  }

  curl_global_init(CURL_GLOBAL_ALL);
  CURL* curl = curl_easy_init();
  if (curl == NULL) {
    fclose(state.file);
    curl_global_cleanup();
    return false;
  }
  state.curl = curl;

  long status = 0;
  CURLcode code = RunDownloadRequest(&state, url, &status);
  if (state.restart && state.file != NULL && !state.tooLarge) {
    state.file = ReopenEmpty(&state);
    state.offset = 0;
    if (state.file != NULL) code = RunDownloadRequest(&state, url, &status);
  }
  bool written = state.file != NULL && !state.restart && !state.tooLarge;
  // The last buffered bytes reach the file here; a failure loses them.
  if (state.file != NULL && fclose(state.file) != 0) written = false;
  // Bytes beyond the announced size: the file is no package.
  if (state.tooLarge) DeleteFileW(state.path.c_str());

  curl_easy_cleanup(curl);
  curl_global_cleanup();
  return code == CURLE_OK && status == 200 && written;
}
