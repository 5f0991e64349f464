#include "win32_registry.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "registry_permissions.h"
#include "registry_store.h"
#include "win32_error.h"

using win32::registry::Key;
using win32::registry::NamesEqual;
using win32::registry::Root;
using win32::registry::Session;
using win32::registry::Tree;
using win32::registry::Value;

namespace {

// ---------------------------------------------------------------------------
// Open keys of this process.

struct OpenKey {
  Root root;
  uint64_t id;    // the key's id in the store
  REGSAM access;  // granted rights
};

struct KeyTable {
  std::mutex lock;
  std::unordered_map<uintptr_t, OpenKey> keys;
  uintptr_t next = 0x1000;
};

KeyTable& OpenKeys() {
  static KeyTable table;
  return table;
}

HKEY AddOpenKey(const OpenKey& key) {
  KeyTable& table = OpenKeys();
  std::lock_guard<std::mutex> hold(table.lock);
  uintptr_t value = table.next;
  table.next += 4;
  table.keys.emplace(value, key);
  return reinterpret_cast<HKEY>(value);
}

// Where a call starts: a predefined root or a key this process opened.
struct Base {
  Root root;
  bool predefined;
  uint64_t id;
  REGSAM access;
};

LONG GetBase(HKEY key, Base* base) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) {
    base->root = key == HKEY_LOCAL_MACHINE ? Root::LocalMachine : Root::CurrentUser;
    base->predefined = true;
    base->id = 0;
    base->access = KEY_ALL_ACCESS;
    return ERROR_SUCCESS;
  }
  KeyTable& table = OpenKeys();
  std::lock_guard<std::mutex> hold(table.lock);
  auto it = table.keys.find(reinterpret_cast<uintptr_t>(key));
  if (it == table.keys.end()) return ERROR_INVALID_HANDLE;
  base->root = it->second.root;
  base->predefined = false;
  base->id = it->second.id;
  base->access = it->second.access;
  return ERROR_SUCCESS;
}

// ---------------------------------------------------------------------------
// Access rights and paths.

REGSAM SpecificRights(REGSAM desired) {
  REGSAM rights = desired & ~(KEY_WOW64_RES | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
  if (desired & GENERIC_READ) rights |= KEY_READ;
  if (desired & GENERIC_WRITE) rights |= KEY_WRITE;
  if (desired & GENERIC_EXECUTE) rights |= KEY_EXECUTE;
  if (desired & GENERIC_ALL) rights |= KEY_ALL_ACCESS;
  return rights;
}

// The rights an open asking for `desired` gets from `key`, or false.
bool GrantRights(const Key& key, REGSAM desired, REGSAM* granted) {
  REGSAM rights = SpecificRights(desired);
  if (rights & MAXIMUM_ALLOWED) {
    *granted = (rights & ~MAXIMUM_ALLOWED) | (key.allowed & KEY_ALL_ACCESS);
    return true;
  }
  if (rights & ~key.allowed & (STANDARD_RIGHTS_ALL | KEY_ALL_ACCESS)) return false;
  *granted = rights;
  return true;
}

bool Uses32BitView(REGSAM sam) { return (sam & KEY_WOW64_RES) != KEY_WOW64_64KEY; }

// Splits a sub-key path at "\". A trailing "\" is tolerated; a leading one
// is not a valid relative path.
LONG SplitPath(LPCWSTR subKey, std::vector<std::wstring>* parts) {
  parts->clear();
  if (subKey == nullptr || *subKey == L'\0') return ERROR_SUCCESS;
  if (*subKey == L'\\') return ERROR_BAD_PATHNAME;
  std::wstring part;
  for (const wchar_t* p = subKey;; ++p) {
    if (*p == L'\\' || *p == L'\0') {
      if (!part.empty()) {
        if (part.size() > 255) return ERROR_INVALID_PARAMETER;
        parts->push_back(part);
      } else if (*p == L'\\') {
        return ERROR_BAD_PATHNAME;  // "a\\b"
      }
      part.clear();
      if (*p == L'\0') break;
    } else {
      part += *p;
    }
  }
  return ERROR_SUCCESS;
}

// In the 32-bit view, HKEY_LOCAL_MACHINE\Software\X is Software\WOW6432Node\X.
void ApplyView(const Base& base, REGSAM sam, std::vector<std::wstring>* parts) {
  if (!base.predefined || base.root != Root::LocalMachine || !Uses32BitView(sam)) return;
  if (parts->empty() || !NamesEqual((*parts)[0], L"Software")) return;
  if (parts->size() >= 2 && NamesEqual((*parts)[1], L"WOW6432Node")) return;
  parts->insert(parts->begin() + 1, L"WOW6432Node");
}

LONG StartKey(Tree& tree, const Base& base, Key** key) {
  if (base.predefined) {
    *key = &tree.RootKey(base.root);
    return ERROR_SUCCESS;
  }
  *key = tree.FindById(base.root, base.id);
  return *key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// The key below `start` at `parts`.
LONG Walk(Key* start, const std::vector<std::wstring>& parts, Key** found) {
  Key* key = start;
  for (const auto& part : parts) {
    key = key->FindSubkey(part);
    if (!key) return ERROR_FILE_NOT_FOUND;
  }
  *found = key;
  return ERROR_SUCCESS;
}

// Loads the store and finds the key an open handle (or root) stands for,
// checking that the handle holds `needed`.
struct KeyCall {
  explicit KeyCall(bool write) : session(write) {}
  Session session;
  Tree tree;
  Base base{};
  Key* key = nullptr;

  LONG Begin(HKEY handle, REGSAM needed) {
    LONG rc = GetBase(handle, &base);
    if (rc != ERROR_SUCCESS) return rc;
    if ((base.access & needed) != needed) return ERROR_ACCESS_DENIED;
    rc = session.Load(&tree);
    if (rc != ERROR_SUCCESS) return rc;
    return StartKey(tree, base, &key);
  }

  // Begin with no rights needed, then split the sub-key path below the
  // handle and set it in the view `sam` asks for.
  LONG BeginPath(HKEY handle, LPCWSTR subKey, REGSAM sam, std::vector<std::wstring>* parts) {
    LONG rc = Begin(handle, 0);
    if (rc != ERROR_SUCCESS) return rc;
    rc = SplitPath(subKey, parts);
    if (rc != ERROR_SUCCESS) return rc;
    ApplyView(base, sam, parts);
    return ERROR_SUCCESS;
  }

  // BeginPath, then the existing key at the sub-key path.
  LONG FindPath(HKEY handle, LPCWSTR subKey, REGSAM sam, Key** found) {
    std::vector<std::wstring> parts;
    LONG rc = BeginPath(handle, subKey, sam, &parts);
    if (rc != ERROR_SUCCESS) return rc;
    return Walk(key, parts, found);
  }
};

void CopyName(const std::wstring& name, LPWSTR buffer) {
  std::wmemcpy(buffer, name.data(), name.size());
  buffer[name.size()] = L'\0';
}

FILETIME ToFileTime(uint64_t ticks) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return time;
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result) {
  (void)options;
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  KeyCall call(false);
  Key* found = nullptr;
  LONG rc = call.FindPath(key, subKey, desired, &found);
  if (rc != ERROR_SUCCESS) return rc;
  REGSAM granted = 0;
  if (!GrantRights(*found, desired, &granted)) return ERROR_ACCESS_DENIED;
  *result = AddOpenKey(OpenKey{call.base.root, found->id, granted});
  return ERROR_SUCCESS;
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                        REGSAM desired, const SECURITY_ATTRIBUTES* security, PHKEY result,
                        LPDWORD disposition) {
  (void)reserved;
  (void)keyClass;
  (void)options;
  (void)security;
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  KeyCall call(true);
  std::vector<std::wstring> parts;
  LONG rc = call.BeginPath(key, subKey, desired, &parts);
  if (rc != ERROR_SUCCESS) return rc;
  // No key deeper than Windows allows (its error is that of a name too long).
  const int depth = call.tree.DepthOf(call.base.root, call.key->id);
  if (depth < 0 || parts.size() > static_cast<size_t>(win32::registry::kMaxKeyDepth - depth)) {
    return ERROR_FILENAME_EXCED_RANGE;
  }

  Key* at = call.key;
  size_t i = 0;
  for (; i < parts.size(); ++i) {
    Key* next = at->FindSubkey(parts[i]);
    if (!next) break;
    at = next;
  }
  const bool creating = i < parts.size();
  if (creating) {
    // A new key needs the right to create it, in the handle and in its parent.
    if (!(call.base.access & KEY_CREATE_SUB_KEY) || !(at->allowed & KEY_CREATE_SUB_KEY)) {
      return ERROR_ACCESS_DENIED;
    }
    const uint64_t now = win32::registry::FileTimeNow();
    for (; i < parts.size(); ++i) {
      at->lastWrite = now;
      at = at->AddSubkey(call.tree.NewKey(parts[i]));
    }
  }
  REGSAM granted = 0;
  if (!GrantRights(*at, desired, &granted)) return ERROR_ACCESS_DENIED;
  if (creating) {
    rc = call.session.Commit(call.tree);
    if (rc != ERROR_SUCCESS) return rc;
  }
  *result = AddOpenKey(OpenKey{call.base.root, at->id, granted});
  if (disposition) *disposition = creating ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  KeyTable& table = OpenKeys();
  std::lock_guard<std::mutex> hold(table.lock);
  return table.keys.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegFlushKey(HKEY key) {
  // Every change is in the store when its call returns.
  KeyCall call(false);
  return call.Begin(key, 0);
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD dataSize) {
  (void)reserved;
  if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
  KeyCall call(false);
  LONG rc = call.Begin(key, KEY_QUERY_VALUE);
  if (rc != ERROR_SUCCESS) return rc;
  const Value* value = call.key->FindValue(valueName ? valueName : L"");
  if (!value) return ERROR_FILE_NOT_FOUND;
  if (type) *type = value->type;
  const DWORD size = static_cast<DWORD>(value->data.size());
  if (data != nullptr) {
    if (*dataSize < size) {
      *dataSize = size;
      return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(data, value->data.data(), size);
  }
  if (dataSize) *dataSize = size;
  return ERROR_SUCCESS;
}

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD dataSize) {
  (void)reserved;
  if (data == nullptr && dataSize != 0) return ERROR_INVALID_PARAMETER;
  KeyCall call(true);
  LONG rc = call.Begin(key, KEY_SET_VALUE);
  if (rc != ERROR_SUCCESS) return rc;
  if (!(call.key->allowed & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  const std::wstring name = valueName ? valueName : L"";
  Value* value = call.key->FindValue(name);
  if (!value) {
    call.key->values.push_back(Value());
    value = &call.key->values.back();
    value->name = name;
  }
  value->type = type;
  value->data.assign(data, data + dataSize);
  call.key->lastWrite = win32::registry::FileTimeNow();
  return call.session.Commit(call.tree);
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
  KeyCall call(true);
  LONG rc = call.Begin(key, KEY_SET_VALUE);
  if (rc != ERROR_SUCCESS) return rc;
  const std::wstring name = valueName ? valueName : L"";
  auto& values = call.key->values;
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (NamesEqual(it->name, name)) {
      values.erase(it);
      call.key->lastWrite = win32::registry::FileTimeNow();
      return call.session.Commit(call.tree);
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                      LPWSTR keyClass, LPDWORD classLength, FILETIME* lastWriteTime) {
  (void)reserved;
  if (name == nullptr || nameLength == nullptr) return ERROR_INVALID_PARAMETER;
  KeyCall call(false);
  LONG rc = call.Begin(key, KEY_ENUMERATE_SUB_KEYS);
  if (rc != ERROR_SUCCESS) return rc;
  if (index >= call.key->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  const Key& sub = *call.key->subkeys[index];
  if (sub.name.size() + 1 > *nameLength) return ERROR_MORE_DATA;
  CopyName(sub.name, name);
  *nameLength = static_cast<DWORD>(sub.name.size());
  if (keyClass && classLength && *classLength > 0) keyClass[0] = L'\0';
  if (classLength) *classLength = 0;
  if (lastWriteTime) *lastWriteTime = ToFileTime(sub.lastWrite);
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength,
                      LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  (void)reserved;
  if (valueName == nullptr || valueNameLength == nullptr) return ERROR_INVALID_PARAMETER;
  if (data != nullptr && dataSize == nullptr) return ERROR_INVALID_PARAMETER;
  KeyCall call(false);
  LONG rc = call.Begin(key, KEY_QUERY_VALUE);
  if (rc != ERROR_SUCCESS) return rc;
  if (index >= call.key->values.size()) return ERROR_NO_MORE_ITEMS;
  const Value& value = call.key->values[index];
  if (value.name.size() + 1 > *valueNameLength) return ERROR_MORE_DATA;
  const DWORD size = static_cast<DWORD>(value.data.size());
  if (data != nullptr && *dataSize < size) {
    *dataSize = size;
    return ERROR_MORE_DATA;
  }
  CopyName(value.name, valueName);
  *valueNameLength = static_cast<DWORD>(value.name.size());
  if (type) *type = value.type;
  if (data != nullptr && size) std::memcpy(data, value.data.data(), size);
  if (dataSize) *dataSize = size;
  return ERROR_SUCCESS;
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD reserved,
                         LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                         LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                         LPDWORD securityDescriptorSize, FILETIME* lastWriteTime) {
  (void)reserved;
  KeyCall call(false);
  LONG rc = call.Begin(key, KEY_QUERY_VALUE);
  if (rc != ERROR_SUCCESS) return rc;
  const Key& k = *call.key;
  DWORD longestKey = 0, longestName = 0, largestValue = 0;
  for (const auto& sub : k.subkeys) longestKey = std::max<DWORD>(longestKey, static_cast<DWORD>(sub->name.size()));
  for (const auto& v : k.values) {
    longestName = std::max<DWORD>(longestName, static_cast<DWORD>(v.name.size()));
    largestValue = std::max<DWORD>(largestValue, static_cast<DWORD>(v.data.size()));
  }
  if (keyClass && classLength && *classLength > 0) keyClass[0] = L'\0';
  if (classLength) *classLength = 0;
  if (subKeys) *subKeys = static_cast<DWORD>(k.subkeys.size());
  if (maxSubKeyLength) *maxSubKeyLength = longestKey;
  if (maxClassLength) *maxClassLength = 0;
  if (values) *values = static_cast<DWORD>(k.values.size());
  if (maxValueNameLength) *maxValueNameLength = longestName;
  if (maxValueLength) *maxValueLength = largestValue;
  if (securityDescriptorSize) *securityDescriptorSize = 0;
  if (lastWriteTime) *lastWriteTime = ToFileTime(k.lastWrite);
  return ERROR_SUCCESS;
}

LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM view, DWORD reserved) {
  (void)reserved;
  KeyCall call(true);
  Key* target = nullptr;
  LONG rc = call.FindPath(key, subKey, view, &target);
  if (rc != ERROR_SUCCESS) return rc;
  Key* parent = call.tree.ParentOf(call.base.root, target->id);
  if (parent == nullptr) return ERROR_ACCESS_DENIED;  // a root
  if (!target->subkeys.empty() || !(target->allowed & DELETE)) return ERROR_ACCESS_DENIED;
  parent->RemoveSubkey(target);
  parent->lastWrite = win32::registry::FileTimeNow();
  return call.session.Commit(call.tree);
}

LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) { return RegDeleteKeyExW(key, subKey, 0, 0); }

namespace win32 {

LSTATUS SetRegistryKeyAccess(HKEY root, const std::wstring& subKey, REGSAM view, ACCESS_MASK allowed) {
  if (root != HKEY_LOCAL_MACHINE && root != HKEY_CURRENT_USER) return ERROR_INVALID_HANDLE;
  KeyCall call(true);
  Key* target = nullptr;
  LONG rc = call.FindPath(root, subKey.c_str(), view, &target);
  if (rc != ERROR_SUCCESS) return rc;
  target->allowed = allowed;
  return call.session.Commit(call.tree);
}

}  // namespace win32
