#include "SevenZipException.h"

#include <cstdarg>
#include <cwchar>
#include <vector>

namespace SevenZip {

namespace {

// Windows' wide printf reads %s and %c as wide; the C library here reads
// them as narrow unless marked with l. Rewrites the format accordingly.
std::wstring HostWideFormat(const wchar_t* format) {
  std::wstring out;
  for (const wchar_t* p = format; *p != L'\0'; ++p) {
    out += *p;
    if (*p != L'%') continue;
    ++p;
    if (*p == L'%') {
      out += *p;
      continue;
    }
    // Flags, width, precision.
    while (*p != L'\0' && std::wcschr(L"-+ #0123456789.*", *p) != nullptr) out += *p++;
    if (*p == L'\0') break;
    if (*p == L'h' && (p[1] == L's' || p[1] == L'c')) {
      out += *++p;  // %hs, %hc: narrow
    } else if (*p == L's' || *p == L'c') {
      out += L'l';
      out += *p;
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

SevenZipException::SevenZipException(const std::wstring& message) : m_message(message) {}

SevenZipException::~SevenZipException() = default;

std::wstring FormatWideString(const wchar_t* format, ...) {
  const std::wstring hostFormat = HostWideFormat(format);
  // vswprintf cannot count without writing: grow until the text fits, then
  // hand back exactly the formatted characters.
  std::vector<wchar_t> buffer(256);
  for (;;) {
    va_list args;
    va_start(args, format);
    const int length = std::vswprintf(buffer.data(), buffer.size(), hostFormat.c_str(), args);
    va_end(args);
    if (length >= 0 && static_cast<size_t>(length) < buffer.size()) return std::wstring(buffer.data(), length);
    if (buffer.size() >= (1u << 20)) return std::wstring();  // a text that never fits
    buffer.resize(buffer.size() * 4);
  }
}

std::wstring GetLastErrorMessage(const std::wstring& operation, DWORD error) {
  return FormatWideString(L"%s: GetLastError = %lu", operation.c_str(), static_cast<unsigned long>(error));
}

std::wstring HResultMessage(const std::wstring& operation, HRESULT result) {
  return FormatWideString(L"%s: HRESULT = 0x%08X", operation.c_str(), static_cast<unsigned>(result));
}

}  // namespace SevenZip
