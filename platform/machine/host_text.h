// Text between our wide strings and the host's UTF-8 (file names, settings).
// Wide text may carry UTF-16 surrogate pairs (7-Zip's library hands them
// over); they are joined into one character here.
#pragma once

#include <string>

namespace win32 {

// UTF-8 of a wide text; surrogate pairs joined, lone surrogates become U+FFFD.
std::string HostUtf8(const std::wstring& text);
std::string HostUtf8(const wchar_t* text, size_t length);

// Wide text of UTF-8; malformed bytes become U+FFFD.
std::wstring WideFromHostUtf8(const std::string& text);

}  // namespace win32
