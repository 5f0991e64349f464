/*
 * Implements the framework's wide string over a std::wstring. Null pointer arguments count as
 * empty text, and negative positions or lengths are clamped instead of failing. Format passes
 * through FormatV to FormatWide, which rewrites the Windows meaning of %s and %c for vswprintf and
 * retries with a larger buffer until the result fits.
 */
#include "ui_string.h"

#include <cwctype>
#include <vector>

namespace DuiLib {

CDuiString::CDuiString(const wchar_t* text, int length) { Assign(text, length); }

void CDuiString::Assign(const wchar_t* text, int length) {
  if (text == nullptr) {
    text_.clear();
  } else if (length < 0) {
    text_.assign(text);
  } else {
    // A length bound also stops at the first null: Assign(L"abc", 10) keeps "abc", and
    // Assign(L"abcdef", 2) keeps "ab".
    text_.assign(text, wcsnlen(text, static_cast<size_t>(length)));
  }
}

void CDuiString::Append(const wchar_t* text) {
  if (text != nullptr) text_ += text;
}

CDuiString& CDuiString::operator=(const wchar_t* text) {
  Assign(text);
  return *this;
}

CDuiString& CDuiString::operator=(wchar_t ch) {
  text_.assign(1, ch);
  return *this;
}

CDuiString& CDuiString::operator+=(const wchar_t* text) {
  Append(text);
  return *this;
}

CDuiString& CDuiString::operator+=(const CDuiString& text) {
  text_ += text.text_;
  return *this;
}

CDuiString& CDuiString::operator+=(wchar_t ch) {
  text_ += ch;
  return *this;
}

CDuiString CDuiString::operator+(const wchar_t* text) const {
  CDuiString result(*this);
  result += text;
  return result;
}

CDuiString CDuiString::operator+(const CDuiString& text) const {
  CDuiString result(*this);
  result += text;
  return result;
}

int CDuiString::Compare(const wchar_t* text) const {
  return wcscmp(text_.c_str(), text != nullptr ? text : L"");
}

int CDuiString::CompareNoCase(const wchar_t* text) const {
  const wchar_t* a = text_.c_str();
  const wchar_t* b = text != nullptr ? text : L"";
  for (;; ++a, ++b) {
    wint_t ca = towlower(static_cast<wint_t>(*a));
    wint_t cb = towlower(static_cast<wint_t>(*b));
    // The first difference after lowering decides the result. Both ends meet as equal zeros, and a
    // shorter string sorts first because its terminating zero is lower.
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

void CDuiString::MakeUpper() {
  for (auto& ch : text_) ch = static_cast<wchar_t>(towupper(static_cast<wint_t>(ch)));
}

void CDuiString::MakeLower() {
  for (auto& ch : text_) ch = static_cast<wchar_t>(towlower(static_cast<wint_t>(ch)));
}

CDuiString CDuiString::Left(int length) const {
  if (length < 0) length = 0;
  return CDuiString(text_.substr(0, static_cast<size_t>(length)));
}

CDuiString CDuiString::Mid(int pos, int length) const {
  if (pos < 0) pos = 0;
  // A start past the end gives empty text here, where substr would throw.
  if (static_cast<size_t>(pos) >= text_.size()) return CDuiString();
  size_t count = length < 0 ? std::wstring::npos : static_cast<size_t>(length);
  return CDuiString(text_.substr(static_cast<size_t>(pos), count));
}

CDuiString CDuiString::Right(int length) const {
  if (length <= 0) return CDuiString();
  size_t n = static_cast<size_t>(length);
  if (n >= text_.size()) return *this;
  return CDuiString(text_.substr(text_.size() - n));
}

int CDuiString::Find(wchar_t ch, int pos) const {
  if (pos < 0) pos = 0;
  size_t at = text_.find(ch, static_cast<size_t>(pos));
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CDuiString::Find(const wchar_t* text, int pos) const {
  if (pos < 0) pos = 0;
  size_t at = text_.find(text != nullptr ? text : L"", static_cast<size_t>(pos));
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CDuiString::ReverseFind(wchar_t ch) const {
  size_t at = text_.rfind(ch);
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CDuiString::Replace(const wchar_t* from, const wchar_t* to) {
  // An empty pattern would match at every place without advancing, so it replaces nothing.
  if (from == nullptr || *from == 0) return 0;
  std::wstring what(from), with(to != nullptr ? to : L"");
  int count = 0;
  // The next search starts after the inserted text, so a replacement is never searched again: "aa"
  // with Replace(L"a", L"aa") becomes "aaaa" and returns 2.
  for (size_t at = text_.find(what); at != std::wstring::npos;
       at = text_.find(what, at + with.size())) {
    text_.replace(at, what.size(), with);
    ++count;
  }
  return count;
}

int CDuiString::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int length = FormatV(format, args);
  va_end(args);
  return length;
}

int CDuiString::FormatV(const wchar_t* format, va_list args) {
  text_ = FormatWide(format, args);
  // A null format, or one whose expansion cannot be made, leaves the string empty and returns 0.
  return GetLength();
}

namespace {

// Rewrites a Windows wide format for the C library: a conversion "s" or "c"
// without a length modifier means wide there ("ls", "lc"); "S" and "C" mean
// narrow ("s", "c").
std::wstring HostWideFormat(const wchar_t* format) {
  std::wstring out;
  for (const wchar_t* p = format; *p != 0; ++p) {
    out += *p;
    if (*p != L'%') continue;
    ++p;
    if (*p == 0) break;
    // %% is copied whole, so its second % does not start a conversion.
    if (*p == L'%') {
      out += *p;
      continue;
    }
    bool length_given = false;
    // Flags, width, precision and length modifiers are copied unchanged, and any length modifier
    // keeps the letter as written: "%-10s" becomes "%-10ls", "%hs" stays, "%S" becomes "%s".
    while (*p != 0 && wcschr(L"-+ #0123456789.*hlLqjztI", *p) != nullptr) {
      if (wcschr(L"hlLqjztI", *p) != nullptr) length_given = true;
      out += *p++;
    }
    // A format that ends inside a conversion stops the rewrite there.
    if (*p == 0) break;
    if (!length_given && (*p == L's' || *p == L'c')) {
      out += L'l';
      out += *p;
    } else if (!length_given && (*p == L'S' || *p == L'C')) {
      out += static_cast<wchar_t>(*p == L'S' ? L's' : L'c');
    } else {
      out += *p;
    }
  }
  return out;
}

}  // namespace

std::wstring FormatWide(const wchar_t* format, va_list args) {
  if (format == nullptr) return std::wstring();
  std::wstring host_format = HostWideFormat(format);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    va_list copy;
    va_copy(copy, args);
    // Each attempt reads from a fresh copy, because vswprintf consumes the list it is given and a
    // retry must read the arguments again.
    int n = vswprintf(buffer.data(), buffer.size(), host_format.c_str(), copy);
    va_end(copy);
    if (n >= 0 && static_cast<size_t>(n) < buffer.size()) return std::wstring(buffer.data(), static_cast<size_t>(n));
    // vswprintf reports no length when the buffer is short: grow and retry,
    // up to a bound that no window text reaches.
    if (buffer.size() >= (1u << 20)) return std::wstring();
    // Any negative result leads to a retry. From 256 the buffer grows fourfold to 1024, 4096 and
    // so on up to 1,048,576 characters, and a result that still fails there gives an empty string.
    buffer.resize(buffer.size() * 4);
  }
}

}  // namespace DuiLib
