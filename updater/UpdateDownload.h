// The updater's own download of a URL into a file: always a new file (no
// resume), progress only when asked for.
#pragma once

#include <string>

#include "HttpClient.h"

// Downloads `url` (UTF-8) into the file at `path` (ANSI code page), emptying
// a file that is there. Redirects are followed (at most 5); TLS certificates
// are verified; the connect time-out and the stall limit of the HTTP client's
// downloads apply. `progress` (or none) gets the transfer's figures on the
// calling thread; a stop asked of the running worker ends the transfer. An
// answer longer than `maxBytes` (the size the package query announced; 0 or
// less for no bound) fails the download without writing the bytes beyond. True
// only when the transfer completed and the final status was 200. The file is
// left in place whatever the result.
bool DownloadToFile(const std::string& url, const std::string& path, DownloadProgressFn progress,
                    long long maxBytes = -1);
