// The program's log: one line per event, stamped with the local time,
//   "2024-01-01 09:30:00    message" CR LF
// appended to the file SetLogFile named (a path in the ANSI code page).
// Before SetLogFile, or when the file cannot be opened, lines are dropped
// silently. Safe from any thread: whole lines never interleave.
#pragma once

#include <string>

#if defined(__GNUC__)
#define RAVLO_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define RAVLO_PRINTF_FORMAT(fmt, args)
#endif

// Names the log file (ANSI code page). Creates nothing.
void SetLogFile(const std::string& path);

// The path SetLogFile stored last; empty before the first call.
std::string LogFilePath();

// printf-style; "%s" arguments are narrow texts (wide ones go through
// WideToAnsi first). A message is cut to 1023 bytes.
void WriteLog(const char* format, ...) RAVLO_PRINTF_FORMAT(1, 2);
