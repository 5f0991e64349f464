// Files and directories: CreateFileW, the FindFirstFileW family, attributes, times, copies and moves.
#pragma once

#include "win32_types.h"

// ---- Clock and FILETIME (100 ns units since 1601-01-01 UTC) ----

void GetSystemTime(SYSTEMTIME* systemTime);  // now, UTC
void GetLocalTime(SYSTEMTIME* systemTime);   // now, local time (TZ of the process)
void GetSystemTimeAsFileTime(FILETIME* fileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);
