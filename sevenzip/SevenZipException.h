// The archive wrapper's one exception and the helpers that build its messages.
#pragma once

#include <windows.h>

#include <string>

namespace SevenZip {

// Thrown by value for every failure of the wrapper. It has no base class on
// purpose: only a handler for it (or a catch-all) catches it.
class SevenZipException {
 public:
  explicit SevenZipException(const std::wstring& message);
  virtual ~SevenZipException();

  const std::wstring& Message() const { return m_message; }

 private:
  std::wstring m_message;
};

// printf-style formatting into a wide string of any length. As in Windows'
// wide printf, %s and %c take wide arguments (%hs and %hc narrow ones).
std::wstring FormatWideString(const wchar_t* format, ...);

// "<operation>: GetLastError = <error in decimal>"
std::wstring GetLastErrorMessage(const std::wstring& operation, DWORD error);

// "<operation>: HRESULT = 0x<eight upper-case hex digits>"
std::wstring HResultMessage(const std::wstring& operation, HRESULT result);

}  // namespace SevenZip
