// CDuiString: the framework's wide string.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <string>

// The framework is the wide-character build: its text type names.
#ifndef _T
#define _T(text) L##text
#endif
typedef wchar_t TCHAR;
typedef const wchar_t* LPCTSTR;
typedef wchar_t* LPTSTR;

namespace DuiLib {

class CDuiString {
 public:
  CDuiString() = default;
  CDuiString(const wchar_t* text, int length = -1);
  CDuiString(const std::wstring& text) : text_(text) {}
  CDuiString(wchar_t ch) : text_(1, ch) {}

  bool IsEmpty() const { return text_.empty(); }
  int GetLength() const { return static_cast<int>(text_.size()); }
  void Empty() { text_.clear(); }
  const wchar_t* GetData() const { return text_.c_str(); }
  operator const wchar_t*() const { return text_.c_str(); }
  const std::wstring& str() const { return text_; }

  wchar_t GetAt(int index) const { return text_.at(static_cast<size_t>(index)); }
  wchar_t operator[](int index) const { return GetAt(index); }

  void Assign(const wchar_t* text, int length = -1);
  void Append(const wchar_t* text);

  CDuiString& operator=(const wchar_t* text);
  CDuiString& operator=(wchar_t ch);
  CDuiString& operator+=(const wchar_t* text);
  CDuiString& operator+=(const CDuiString& text);
  CDuiString& operator+=(wchar_t ch);
  CDuiString operator+(const wchar_t* text) const;
  CDuiString operator+(const CDuiString& text) const;

  bool operator==(const wchar_t* text) const { return Compare(text) == 0; }
  bool operator!=(const wchar_t* text) const { return Compare(text) != 0; }
  bool operator==(const CDuiString& text) const { return text_ == text.text_; }
  bool operator!=(const CDuiString& text) const { return text_ != text.text_; }
  bool operator<(const CDuiString& text) const { return text_ < text.text_; }

  int Compare(const wchar_t* text) const;
  // Case-insensitive comparison (ASCII letters and the usual Latin range).
  int CompareNoCase(const wchar_t* text) const;

  void MakeUpper();
  void MakeLower();
  CDuiString Left(int length) const;
  CDuiString Mid(int pos, int length = -1) const;
  CDuiString Right(int length) const;
  int Find(wchar_t ch, int pos = 0) const;
  int Find(const wchar_t* text, int pos = 0) const;
  int ReverseFind(wchar_t ch) const;
  int Replace(const wchar_t* from, const wchar_t* to);

  // printf-style formatting with the wide-string rules of Windows: "%s"
  // takes a wide string, "%S" a narrow one. Returns the length.
  int Format(const wchar_t* format, ...);
  int FormatV(const wchar_t* format, va_list args);

 private:
  std::wstring text_;
};

inline CDuiString operator+(const wchar_t* left, const CDuiString& right) {
  return CDuiString(left) + right;
}

// Formats with the Windows meaning of %s in wide formats (see Format).
std::wstring FormatWide(const wchar_t* format, va_list args);

}  // namespace DuiLib
