// Conversions between the program's wide strings and the two narrow forms
// (the machine's ANSI code page and UTF-8), and the clock readings stamped
// into file names, registry values and statistics. No state; any thread.
//
// The conversions stop at an embedded NUL, never fail, and put the code
// page's default character ("?") in place of what the ANSI code page cannot
// hold; malformed input comes out as U+FFFD.
#pragma once

#include <cstdint>
#include <string>

std::string WideToAnsi(const std::wstring& text);
std::wstring AnsiToWide(const std::string& text);
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
// The text in lower case, as file names compare without regard to case.
std::wstring ToLower(const std::wstring& text);
std::string AnsiToUtf8(const std::string& text);

// Current UTC time as 14 digits, "%04d%02d%02d%02d%02d%02d" (20240101013000).
std::wstring UtcTimestamp();
// Current time as seconds since 1970, cut to its low 32 bits (negative after January 2038).
int32_t NowSeconds();
// Current UTC date, "%04d-%02d-%02d" (2024-01-01).
std::wstring UtcDate();

// The same readings for a given time (seconds since 1970).
std::wstring UtcTimestampAt(int64_t secondsSince1970);
std::wstring UtcDateAt(int64_t secondsSince1970);
int32_t NowSecondsAt(int64_t secondsSince1970);
