#include "UpdateDownload.h"

#include <windows.h>

#include <curl/curl.h>

#include "MxUpdateThreadWorker.h"
#include "StringConvert.h"
#include "SystemUtils.h"

namespace {

// What the progress callback returns to make libcurl abort.
const int AbortTransfer = 1;

struct DownloadTarget {
  HANDLE file;
  DownloadProgressFn progress;
  long long written;
  long long maxBytes;  // -1: no bound
};

size_t WriteToFile(char* data, size_t size, size_t count, void* userdata) {
  DownloadTarget* target = static_cast<DownloadTarget*>(userdata);
  size_t bytes = size * count;
  if (target->maxBytes >= 0 && (long long)bytes > target->maxBytes - target->written) return 0;
  target->written += (long long)bytes;
  size_t done = 0;
  while (done < bytes) {
    DWORD wrote = 0;
    if (!WriteFile(target->file, data + done, (DWORD)(bytes - done), &wrote, NULL) || wrote == 0) return 0;
    done += wrote;
  }
  return bytes;
}

int ProgressToCaller(void* clientp, curl_off_t downloadTotal, curl_off_t downloadDone, curl_off_t, curl_off_t) {
  DownloadTarget* target = static_cast<DownloadTarget*>(clientp);
  if (target->progress != NULL) target->progress((double)downloadTotal, (double)downloadDone);
  return UpdateWorkerStopRequested() ? AbortTransfer : 0;
}

}  // namespace

bool DownloadToFile(const std::string& url, const std::string& path, DownloadProgressFn progress,
                    long long maxBytes) {
  if (url.empty() || path.empty()) return false;
  DownloadTarget target;
  target.progress = progress;
  target.written = 0;
  target.maxBytes = maxBytes > 0 ? maxBytes : -1;  // 0: no size announced
  target.file = CreateFileW(AnsiToWide(path).c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            NULL);
  if (target.file == INVALID_HANDLE_VALUE) return false;
  HandleCloser closer(&target.file);

  CURL* curl = curl_easy_init();
  if (curl == NULL) return false;
  ApplyDownloadRequest(curl, url);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 0L);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ProgressToCaller);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &target);
  // TLS verification stays as libcurl has it (on); no transfer hangs for ever.
  ApplyHttpTransferLimits(curl);
  // A body announced longer than the bound is refused before its first byte.
  if (target.maxBytes >= 0) curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)target.maxBytes);

  CURLcode code = curl_easy_perform(curl);
  long status = 0;
  if (code == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return code == CURLE_OK && status == 200;
}
