// Shared inside the files unit (not part of the Win32 subset).
#pragma once

#include <cstdint>

#include "win32_types.h"

namespace win32 {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochSecondsSince1601 = 11644473600LL;

FILETIME FileTimeFromUnix(int64_t seconds, long nanoseconds);
void UnixFromFileTime(const FILETIME& fileTime, int64_t* seconds, long* nanoseconds);

}  // namespace win32
