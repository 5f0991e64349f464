// Small helpers for the registry tests.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace registrytest {

// Closes a key at the end of a scope.
class KeyHolder {
 public:
  KeyHolder() = default;
  // Takes ownership of an already open key, which Reset or the destructor closes.
  explicit KeyHolder(HKEY key) : key_(key) {}
  ~KeyHolder() { Reset(); }
  KeyHolder(const KeyHolder&) = delete;
  KeyHolder& operator=(const KeyHolder&) = delete;
  // Closes any held key first, so handing Out to an open or create call never leaks the previous
  // handle.
  HKEY* Out() {
    Reset();
    return &key_;
  }
  HKEY Get() const { return key_; }
  void Reset() {
    // Shared by the destructor and Out; the null check skips holders that never got a key.
    if (key_) RegCloseKey(key_);
    key_ = nullptr;
  }

 private:
  HKEY key_ = nullptr;
};

// The size counts the terminator: "12345" is stored as 6 characters, 12 bytes.
inline LONG SetString(HKEY key, const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
  return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// The data of a value, or the error in *rc.
inline std::vector<BYTE> QueryBytes(HKEY key, const wchar_t* name, DWORD* type, LONG* rc) {
  DWORD size = 0;
  *rc = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
  if (*rc != ERROR_SUCCESS) return {};
  std::vector<BYTE> data(size);
  *rc = RegQueryValueExW(key, name, nullptr, type, data.data(), &size);
  data.resize(size);
  return data;
}

inline std::wstring QueryString(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  LONG rc = 0;
  std::vector<BYTE> data = QueryBytes(key, name, &type, &rc);
  // A missing value, or one shorter than one character, reads as an empty string; otherwise the
  // text runs to the first null character.
  if (rc != ERROR_SUCCESS || data.size() < sizeof(wchar_t)) return std::wstring();
  return std::wstring(reinterpret_cast<const wchar_t*>(data.data()));
}

}  // namespace registrytest
