// The registry store (<root>/registry/registry.json): read through the
// registry calls, then written to. A store that does not load answers every
// call with ERROR_BADDB and is never written over; one that loads must load
// again after a change.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "registry_store.h"
#include <windows.h>

namespace {

// Reads a few keys and values below `key`, a few levels down.
void Walk(HKEY key, int depth) {
  for (DWORD i = 0; i < 8; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256;
    BYTE data[512];
    DWORD dataSize = sizeof data;
    DWORD type = 0;
    if (RegEnumValueW(key, i, name, &nameLength, nullptr, &type, data, &dataSize) == ERROR_NO_MORE_ITEMS) break;
  }
  if (depth == 0) return;
  for (DWORD i = 0; i < 8; ++i) {
    wchar_t name[256];
    DWORD nameLength = 256;
    LONG rc = RegEnumKeyExW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS || rc == ERROR_BADDB) break;
    if (rc != ERROR_SUCCESS) continue;
    HKEY sub = nullptr;
    if (RegOpenKeyExW(key, name, 0, KEY_READ | KEY_WOW64_64KEY, &sub) == ERROR_SUCCESS) {
      Walk(sub, depth - 1);
      RegCloseKey(sub);
    }
  }
}

LONG LoadStore() {
  win32::registry::Session session(false);
  win32::registry::Tree tree;
  return session.Load(&tree);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = fuzzsupport::MachineRoot() + "/registry/registry.json";
  fuzzsupport::WriteHostFile(file, data, size);
  const LONG loaded = LoadStore();

  Walk(HKEY_LOCAL_MACHINE, 3);
  Walk(HKEY_CURRENT_USER, 3);
  DWORD subKeys = 0;
  RegQueryInfoKeyW(HKEY_LOCAL_MACHINE, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr);

  HKEY key = nullptr;
  LONG created = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Fuzz\\Key", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                 &key, nullptr);
  if (created == ERROR_SUCCESS) {
    const wchar_t text[] = L"value";
    RegSetValueExW(key, L"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
    RegCloseKey(key);
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Fuzz\\Key");
  }

  if (loaded == ERROR_BADDB) {
    if (created != ERROR_BADDB) fuzzsupport::Fail("a damaged store let a key be created");
    if (fuzzsupport::ReadHostFile(file) != std::string(reinterpret_cast<const char*>(data), size)) {
      fuzzsupport::Fail("a damaged store was written over");
    }
  } else if (loaded == ERROR_SUCCESS && LoadStore() != ERROR_SUCCESS) {
    fuzzsupport::Fail("the store no longer loads after a change");
  }
  return 0;
}
