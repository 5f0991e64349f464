#include "reg_data.h"

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>

namespace regtool {

namespace {

struct TypeEntry {
  DWORD type;
  const wchar_t* name;
};

const TypeEntry kTypes[] = {
    {REG_NONE, L"REG_NONE"},
    {REG_SZ, L"REG_SZ"},
    {REG_EXPAND_SZ, L"REG_EXPAND_SZ"},
    {REG_BINARY, L"REG_BINARY"},
    {REG_DWORD, L"REG_DWORD"},
    {REG_DWORD_BIG_ENDIAN, L"REG_DWORD_BIG_ENDIAN"},
    {REG_MULTI_SZ, L"REG_MULTI_SZ"},
    {REG_QWORD, L"REG_QWORD"},
};

bool SameText(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i]))) return false;
  }
  return true;
}

void AppendWide(const std::wstring& text, std::vector<BYTE>* data) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
  data->insert(data->end(), bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
}

// Wide characters of the data up to the end or to a NUL.
std::wstring WideText(const std::vector<BYTE>& data, size_t* offset) {
  std::wstring text;
  while (*offset + sizeof(wchar_t) <= data.size()) {
    wchar_t c;
    std::memcpy(&c, data.data() + *offset, sizeof c);
    *offset += sizeof c;
    if (c == L'\0') break;
    text += c;
  }
  return text;
}

bool ParseNumber(const std::wstring& text, unsigned long long limit, unsigned long long* value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
  errno = 0;
  unsigned long long v = std::wcstoull(text.c_str() + (hex ? 2 : 0), &end, hex ? 16 : 10);
  if (errno != 0 || end == nullptr || *end != L'\0' || v > limit || text[0] == L'-') return false;
  *value = v;
  return true;
}

}  // namespace

std::wstring TypeName(DWORD type) {
  for (const auto& entry : kTypes) {
    if (entry.type == type) return entry.name;
  }
  return L"REG_NONE";
}

bool TypeFromName(const std::wstring& name, DWORD* type) {
  for (const auto& entry : kTypes) {
    if (SameText(name, entry.name)) {
      *type = entry.type;
      return true;
    }
  }
  return false;
}

std::wstring FormatData(DWORD type, const std::vector<BYTE>& data) {
  wchar_t number[32];
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
      size_t offset = 0;
      return WideText(data, &offset);
    }
    case REG_MULTI_SZ: {
      std::wstring shown;
      size_t offset = 0;
      while (offset < data.size()) {
        std::wstring item = WideText(data, &offset);
        if (item.empty()) break;
        if (!shown.empty()) shown += L"\\0";
        shown += item;
      }
      return shown;
    }
    case REG_DWORD:
      if (data.size() == sizeof(DWORD)) {
        DWORD v;
        std::memcpy(&v, data.data(), sizeof v);
        std::swprintf(number, 32, L"0x%x", v);
        return number;
      }
      break;
    case REG_QWORD:
      if (data.size() == sizeof(ULONGLONG)) {
        ULONGLONG v;
        std::memcpy(&v, data.data(), sizeof v);
        std::swprintf(number, 32, L"0x%llx", static_cast<unsigned long long>(v));
        return number;
      }
      break;
    default:
      break;
  }
  std::wstring hex;
  for (BYTE b : data) {
    std::swprintf(number, 32, L"%02X", b);
    hex += number;
  }
  return hex;
}

bool ParseData(DWORD type, const std::wstring& text, const std::wstring& separator, std::vector<BYTE>* data) {
  data->clear();
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      AppendWide(text, data);
      return true;
    case REG_MULTI_SZ: {
      const std::wstring sep = separator.empty() ? L"\\0" : separator;
      size_t start = 0;
      while (start <= text.size() && !text.empty()) {
        size_t end = text.find(sep, start);
        std::wstring item = text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        if (item.empty()) return false;  // empty items cannot be stored
        AppendWide(item, data);
        if (end == std::wstring::npos) break;
        start = end + sep.size();
      }
      AppendWide(L"", data);
      return true;
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
      unsigned long long v = 0;
      if (!ParseNumber(text.empty() ? L"0" : text, 0xFFFFFFFFull, &v)) return false;
      DWORD d = static_cast<DWORD>(v);
      if (type == REG_DWORD_BIG_ENDIAN) d = __builtin_bswap32(d);
      data->resize(sizeof d);
      std::memcpy(data->data(), &d, sizeof d);
      return true;
    }
    case REG_QWORD: {
      unsigned long long v = 0;
      if (!ParseNumber(text.empty() ? L"0" : text, ~0ull, &v)) return false;
      data->resize(sizeof v);
      std::memcpy(data->data(), &v, sizeof v);
      return true;
    }
    default: {  // REG_BINARY, REG_NONE: hexadecimal digits
      if (text.size() % 2 != 0) return false;
      for (size_t i = 0; i < text.size(); i += 2) {
        unsigned long long v = 0;
        if (!ParseNumber(L"0x" + text.substr(i, 2), 0xFF, &v)) return false;
        data->push_back(static_cast<BYTE>(v));
      }
      return true;
    }
  }
}

}  // namespace regtool
