#include "RegistryKey.h"

#include <vector>

namespace {

const REGSAM ViewBits = KEY_WOW64_64KEY | KEY_WOW64_32KEY;        // 0x300
const REGSAM ReadNoNotify = READ_CONTROL | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE;  // 0x20009

typedef LSTATUS (*RegDeleteKeyExWFunction)(HKEY, LPCWSTR, REGSAM, DWORD);

// Drops the leading "\" of a path that is not relative.
void DropLeadingSeparator(std::wstring& path, bool relative) {
  if (!relative && !path.empty() && path[0] == L'\\') path.erase(0, 1);
}

}  // namespace

RegistryKey::RegistryKey(HKEY root, HKEY key, const std::wstring& path, REGSAM access, bool noFlush)
    : root_(root), key_(key), path_(path), access_(access), noFlush_(noFlush) {}

RegistryKey::~RegistryKey() { Close(); }

bool RegistryKey::NormalizeSubKeyPath(std::wstring& path) {
  if (path.empty()) return true;
  for (auto& c : path) {
    if (c == L'/') c = L'\\';
  }
  const bool relative = path[0] != L'\\';
  if (path.back() == L'\\') path.pop_back();
  return relative;
}

std::wstring RegistryKey::JoinedPath(bool relative, const std::wstring& path) const {
  if (!(relative && key_)) return path;
  if (path.empty()) return path_;
  return path_ + L"\\" + path;
}

HKEY RegistryKey::OpenSubKey(const std::wstring& path) {
  std::wstring subKey = path;
  const bool relative = NormalizeSubKeyPath(subKey);
  DropLeadingSeparator(subKey, relative);
  HKEY opened = nullptr;
  if (RegOpenKeyExW(BaseKey(relative), subKey.c_str(), 0, (access_ & ViewBits) | ReadNoNotify, &opened) !=
      ERROR_SUCCESS) {
    return nullptr;
  }
  return opened;
}

bool RegistryKey::OpenForRead(const std::wstring& path) {
  std::wstring subKey = path;
  const bool relative = NormalizeSubKeyPath(subKey);
  DropLeadingSeparator(subKey, relative);
  const REGSAM masks[] = {KEY_READ, ReadNoNotify, KEY_QUERY_VALUE};
  for (size_t i = 0; i < sizeof masks / sizeof masks[0]; ++i) {
    const REGSAM mask = (access_ & ViewBits) | masks[i];
    HKEY opened = nullptr;
    if (RegOpenKeyExW(BaseKey(relative), subKey.c_str(), 0, mask, &opened) != ERROR_SUCCESS) continue;
    if (i > 0) access_ = mask;
    Attach(opened, JoinedPath(relative, subKey));
    return true;
  }
  return false;
}

bool RegistryKey::CreateKey(const std::wstring& path) {
  std::wstring subKey = path;
  const bool relative = NormalizeSubKeyPath(subKey);
  DropLeadingSeparator(subKey, relative);
  HKEY created = nullptr;
  LSTATUS rc;
  if (subKey.empty()) {
    rc = RegOpenKeyExW(BaseKey(relative), L"", 0, access_, &created);
  } else {
    DWORD disposition = 0;
    rc = RegCreateKeyExW(BaseKey(relative), subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access_, nullptr,
                         &created, &disposition);
  }
  if (rc != ERROR_SUCCESS) return false;
  Attach(created, JoinedPath(relative, subKey));
  return true;
}

bool RegistryKey::DeleteKey(const std::wstring& path) { return DeleteTree(path, true); }

bool RegistryKey::DeleteTree(std::wstring path, bool normalize) {
  bool relative = true;
  if (normalize) {
    relative = NormalizeSubKeyPath(path);
    DropLeadingSeparator(path, relative);
  }
  // An empty path would name the root (or the open key) and take all below it.
  if (path.empty()) return false;

  const HKEY remembered = key_;
  HKEY handle = nullptr;
  if (RegOpenKeyExW(BaseKey(relative), path.c_str(), 0, (access_ & ViewBits) | ReadNoNotify, &handle) ==
      ERROR_SUCCESS) {
    // While the sub-keys go, the handle is the open key, so that their bare
    // names resolve below it; the open key and the handle are put back and
    // closed however this block is left.
    struct Restore {
      RegistryKey* self;
      HKEY remembered;
      HKEY handle;
      ~Restore() {
        self->key_ = remembered;
        RegCloseKey(handle);
      }
    } restore{this, remembered, handle};
    key_ = handle;

    DWORD subKeys = 0, longest = 0;
    if (RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &subKeys, &longest, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) == ERROR_SUCCESS) {
      std::vector<wchar_t> name(longest + 1);
      // From the last index down, so the remaining indices stay valid.
      for (DWORD index = subKeys; index-- > 0;) {
        DWORD length = static_cast<DWORD>(name.size());
        if (RegEnumKeyExW(handle, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
          continue;
        }
        DeleteTree(std::wstring(name.data(), length), false);
      }
    }
  }

  const HKEY base = relative && remembered ? remembered : root_;
  RegDeleteKeyExWFunction deleteKeyEx = nullptr;
  if (HMODULE advapi = GetModuleHandleW(L"advapi32.dll")) {
    deleteKeyEx = reinterpret_cast<RegDeleteKeyExWFunction>(GetProcAddress(advapi, "RegDeleteKeyExW"));
  }
  LSTATUS rc = deleteKeyEx ? deleteKeyEx(base, path.c_str(), access_ & ViewBits, 0) : RegDeleteKeyW(base, path.c_str());
  return rc == ERROR_SUCCESS;
}

void RegistryKey::Close() {
  if (!key_) return;
  if (!noFlush_) RegFlushKey(key_);
  RegCloseKey(key_);
  key_ = nullptr;
  path_.clear();
}

void RegistryKey::Attach(HKEY key, const std::wstring& path) {
  Close();
  key_ = key;
  path_ = path;
}

bool RegistryKey::QueryValueType(const std::wstring& name, RegValueKind& kind, DWORD& size) {
  kind = RegValueKindOther;
  size = 0;
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key_, name.c_str(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return false;
  switch (type) {
    case REG_SZ:
      kind = RegValueKindString;
      break;
    case REG_EXPAND_SZ:
      kind = RegValueKindExpandString;
      break;
    case REG_DWORD:
      kind = RegValueKindDword;
      break;
    case REG_BINARY:
      kind = RegValueKindBinary;
      break;
    default:
      kind = RegValueKindOther;
      break;
  }
  size = bytes;
  return true;
}

std::wstring RegistryKey::QueryStringValue(const std::wstring& name) {
  RegValueKind kind = RegValueKindOther;
  DWORD size = 0;
  if (!QueryValueType(name, kind, size) || size == 0) return std::wstring();

  const size_t characters = ValueBufferBytes / sizeof(wchar_t);
  std::vector<wchar_t> buffer(characters, L'\0');
  // Never more than the buffer: a larger value answers ERROR_MORE_DATA and
  // reads as empty.
  DWORD bytes = static_cast<DWORD>(characters * sizeof(wchar_t));
  DWORD type = 0;
  if (RegQueryValueExW(key_, name.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &bytes) !=
      ERROR_SUCCESS) {
    return std::wstring();
  }
  if (type != REG_SZ) return std::wstring();
  // A value that fills the buffer without its own NUL gets one in the last
  // character.
  buffer[characters - 1] = L'\0';
  return std::wstring(buffer.data());
}
