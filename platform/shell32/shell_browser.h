// The machine's web browser, for ShellExecuteW "open" of an http:// or
// https:// address. Every address opened is recorded as one JSON line in
// <root>/browser.jsonl:
//
//   {"address":"https://example.com/a?b=1","time":"2026-12-12T21:11:51.123Z"}
//
// (time in UTC, with milliseconds). The address goes on to the host's own
// browser (xdg-open) only when machine.json says "hostBrowser": true.
#pragma once

#include <string>

namespace win32 {

// Does the text start with "http://" or "https://" (any case)?
bool IsWebAddress(const std::wstring& file);

// Appends the address's line to <root>/browser.jsonl; false when the line
// cannot be written.
bool RecordBrowserAddress(const std::wstring& address);

// machine.json's "hostBrowser": hand addresses to the host's xdg-open too.
bool HostBrowserWanted();

}  // namespace win32
