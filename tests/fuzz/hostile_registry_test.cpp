// A damaged registry store, and key chains as deep as Windows allows.
#include <memory>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "hostile_input.h"
#include "machine_root.h"
#include <windows.h>

namespace {

struct KeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

class HostileRegistryTest : public testsupport::MachineRootTest {
 protected:
  std::string StorePath() const { return Root() + "/registry/registry.json"; }

  // `depth` levels of "k" below Software\Chain: the sub-key path.
  static std::wstring Chain(int levels) {
    std::wstring path = L"Software\\Chain";
    for (int i = 2; i < levels; ++i) path += L"\\k";
    return path;
  }
};

TEST_F(HostileRegistryTest, DamagedStoreAnswersEveryCallWithBadDbAndIsKeptAsItIs) {
  const std::string stores[] = {
      hostile::Regression("registry_store/value-not-an-object.json"),
      R"({"nextId":5,"HKEY_LOCAL_MACHINE":{"id":1,"name":"","keys":7},"HKEY_CURRENT_USER":{"id":2,"name":""}})",
      hostile::Regression("registry_store/nested-1200-arrays.json"),
      hostile::Regression("registry_store/key-chain-600-levels.json"),
      "not json",
      "[1, 2]",
      R"({"nextId": -1, "HKEY_LOCAL_MACHINE": {"id": 1, "name": ""}, "HKEY_CURRENT_USER": {"id": 2, "name": ""}})",
  };
  for (const std::string& store : stores) {
    SCOPED_TRACE(store.substr(0, 80));
    testsupport::WriteHostFile(StorePath(), store);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE", 0, KEY_READ, &key), ERROR_BADDB);
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_BADDB);
    const wchar_t text[] = L"x";
    EXPECT_EQ(RegSetValueExW(HKEY_CURRENT_USER, L"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
              ERROR_BADDB);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, L"Name", nullptr, nullptr, nullptr, &size), ERROR_BADDB);
    wchar_t name[256];
    DWORD length = 256;
    EXPECT_EQ(RegEnumKeyExW(HKEY_LOCAL_MACHINE, 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_BADDB);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE"), ERROR_BADDB);
    EXPECT_EQ(testsupport::ReadHostFile(StorePath()), store) << "never written over";
  }
}

TEST_F(HostileRegistryTest, KeysGoDownTo512LevelsAndNoFurther) {
  // Software\Chain\k... with 512 levels in all, made in one call.
  Key deepest;
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Chain(512).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  deepest.reset(key);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));

  // One more level is refused, below a root or below an open key, and
  // changes nothing.
  const std::string before = testsupport::ReadHostFile(StorePath());
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (Chain(512) + L"\\more").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(RegCreateKeyExW(deepest.get(), L"more", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(testsupport::ReadHostFile(StorePath()), before);

  // The deepest key works like any other, and the store reads back.
  const wchar_t text[] = L"deep";
  EXPECT_EQ(RegSetValueExW(deepest.get(), L"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text),
            ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Chain(512).c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  Key reopened(key);
  wchar_t data[16] = {};
  DWORD size = sizeof data;
  EXPECT_EQ(RegQueryValueExW(reopened.get(), L"Name", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(data, L"deep");
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(HostileRegistryTest, The32BitViewCountsItsWow6432NodeLevel) {
  // Software\X in the 32-bit view of HKLM is Software\WOW6432Node\X.
  std::wstring path = L"Software";
  for (int i = 2; i < 512; ++i) path += L"\\k";
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (path + L"\\k").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr),
            ERROR_FILENAME_EXCED_RANGE);
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (path + L"\\k").c_str(), 0, nullptr, 0,
                            KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

}  // namespace
