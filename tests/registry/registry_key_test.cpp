// The registry key object over the machine's registry.
#include "RegistryKey.h"

#include <string>
#include <vector>

#include "machine_root.h"
#include "registry_helpers.h"
#include "registry_permissions.h"

namespace {

using registrytest::KeyHolder;
using registrytest::QueryString;
using registrytest::SetString;

class RegistryKeyTest : public testsupport::MachineRootTest {
 protected:
  // Whether a key exists, looked up directly (32-bit view unless told).
  static bool Exists(const wchar_t* path, REGSAM view = 0) {
    KeyHolder key;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | view, key.Out()) == ERROR_SUCCESS;
  }
  static void Create(const wchar_t* path) {
    KeyHolder key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Out(), nullptr),
              ERROR_SUCCESS)
        << path;
  }
};

TEST(RegistryKeyPathTest, NormalizeSubKeyPath) {
  struct Case {
    std::wstring in;
    std::wstring out;
    bool relative;
  } cases[] = {
      {L"a/b/", L"a\\b", true},     {L"a\\b\\", L"a\\b", true}, {L"a\\b", L"a\\b", true},
      {L"\\a\\b", L"\\a\\b", false}, {L"/a/b/", L"\\a\\b", false}, {L"", L"", true},
      {L"a\\\\", L"a\\", true},      {L"\\", L"", false},          {L"/", L"", false},
  };
  for (const auto& c : cases) {
    std::wstring path = c.in;
    EXPECT_EQ(RegistryKey::NormalizeSubKeyPath(path), c.relative) << c.in;
    EXPECT_EQ(path, c.out) << c.in;
  }
}

TEST_F(RegistryKeyTest, PathsResolveAgainstTheOpenKeyOrTheRoot) {
  RegistryKey key(HKEY_LOCAL_MACHINE, nullptr, L"", KEY_ALL_ACCESS, true);
  // No key open: relative and absolute paths both go below the root.
  ASSERT_TRUE(key.CreateKey(L"Software/Kestrova/"));
  EXPECT_EQ(key.GetPath(), L"Software\\Kestrova");
  ASSERT_NE(key.GetKey(), nullptr);

  // Relative: below the open key.
  ASSERT_TRUE(key.CreateKey(L"Ravlo\\Sub\\"));
  EXPECT_EQ(key.GetPath(), L"Software\\Kestrova\\Ravlo\\Sub");
  EXPECT_TRUE(Exists(L"Software\\Kestrova\\Ravlo\\Sub"));
  // The 32-bit view: the programs' keys live under WOW6432Node.
  EXPECT_TRUE(Exists(L"Software\\WOW6432Node\\Kestrova\\Ravlo\\Sub", KEY_WOW64_64KEY));
  EXPECT_FALSE(Exists(L"Software\\Kestrova", KEY_WOW64_64KEY));

  // A leading separator goes below the root even while a key is open.
  ASSERT_TRUE(key.CreateKey(L"\\Software\\Other"));
  EXPECT_EQ(key.GetPath(), L"Software\\Other");
  EXPECT_FALSE(Exists(L"Software\\Kestrova\\Ravlo\\Sub\\Software\\Other"));

  // OpenSubKey hands out a handle and leaves the object as it was.
  HKEY handle = key.OpenSubKey(L"/Software/Kestrova/Ravlo/");
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(RegCloseKey(handle), ERROR_SUCCESS);
  EXPECT_EQ(key.GetPath(), L"Software\\Other");
  EXPECT_EQ(key.OpenSubKey(L"Missing"), nullptr);

  // An empty path reopens the open key with the access mask.
  ASSERT_TRUE(key.CreateKey(L""));
  EXPECT_EQ(key.GetPath(), L"Software\\Other");

  // A failed create changes nothing; Close empties the object.
  ASSERT_EQ(win32::SetRegistryKeyAccess(HKEY_LOCAL_MACHINE, L"Software\\Other", 0, KEY_READ), ERROR_SUCCESS);
  HKEY before = key.GetKey();
  EXPECT_FALSE(key.CreateKey(L"\\Software\\Other\\Child"));
  EXPECT_EQ(key.GetKey(), before);
  EXPECT_EQ(key.GetPath(), L"Software\\Other");
  key.Close();
  EXPECT_EQ(key.GetKey(), nullptr);
  EXPECT_EQ(key.GetPath(), L"");
}

TEST_F(RegistryKeyTest, OpenForReadFallsBackToLesserMasks) {
  Create(L"Software\\Kestrova\\Ravlo");
  struct Case {
    ACCESS_MASK keyAllows;
    REGSAM access;
    REGSAM accessAfter;
  } cases[] = {
      {0xFFFFFFFFu, KEY_ALL_ACCESS, KEY_ALL_ACCESS},
      {READ_CONTROL | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, KEY_ALL_ACCESS, 0x20009},
      {KEY_QUERY_VALUE, KEY_ALL_ACCESS, KEY_QUERY_VALUE},
      {KEY_QUERY_VALUE, KEY_ALL_ACCESS | KEY_WOW64_32KEY, KEY_QUERY_VALUE | KEY_WOW64_32KEY},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyAllows);
    ASSERT_EQ(win32::SetRegistryKeyAccess(HKEY_LOCAL_MACHINE, L"Software\\Kestrova\\Ravlo", 0, c.keyAllows),
              ERROR_SUCCESS);
    RegistryKey key(HKEY_LOCAL_MACHINE, nullptr, L"", c.access, true);
    ASSERT_TRUE(key.OpenForRead(L"Software\\Kestrova\\Ravlo"));
    EXPECT_EQ(key.GetAccess(), c.accessAfter);
    EXPECT_EQ(key.GetPath(), L"Software\\Kestrova\\Ravlo");
  }

  // Nothing opens: false, and the open key stays.
  ASSERT_EQ(win32::SetRegistryKeyAccess(HKEY_LOCAL_MACHINE, L"Software\\Kestrova\\Ravlo", 0, DELETE), ERROR_SUCCESS);
  RegistryKey key(HKEY_LOCAL_MACHINE, nullptr, L"", KEY_ALL_ACCESS, true);
  ASSERT_TRUE(key.OpenForRead(L"Software\\Kestrova"));
  HKEY before = key.GetKey();
  EXPECT_FALSE(key.OpenForRead(L"Ravlo"));
  EXPECT_FALSE(key.OpenForRead(L"Missing"));
  EXPECT_EQ(key.GetKey(), before);
  EXPECT_EQ(key.GetPath(), L"Software\\Kestrova");
  EXPECT_EQ(key.GetAccess(), KEY_ALL_ACCESS);

  // In the 64-bit view the 32-bit key is not there.
  RegistryKey wide(HKEY_LOCAL_MACHINE, nullptr, L"", KEY_ALL_ACCESS | KEY_WOW64_64KEY, true);
  EXPECT_FALSE(wide.OpenForRead(L"Software\\Kestrova"));
}

TEST_F(RegistryKeyTest, DeleteKeyRemovesWholeTrees) {
  for (const wchar_t* path : {L"Software\\Tree\\Ravlo\\A\\B\\C", L"Software\\Tree\\Ravlo\\A\\D", L"Software\\Tree\\Ravlo\\E",
                              L"Software\\Tree\\Keep"}) {
    Create(path);
  }
  {
    KeyHolder withSlash;  // "/" is an ordinary character in a key name
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Tree\\Ravlo\\x/y", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, withSlash.Out(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(SetString(withSlash.Get(), L"v", L"x"), ERROR_SUCCESS);
  }

  RegistryKey key(HKEY_LOCAL_MACHINE, nullptr, L"", KEY_ALL_ACCESS, true);
  ASSERT_TRUE(key.OpenForRead(L"Software\\Tree"));
  EXPECT_TRUE(key.DeleteKey(L"Ravlo/"));  // relative to the open key
  EXPECT_FALSE(Exists(L"Software\\Tree\\Ravlo"));
  EXPECT_TRUE(Exists(L"Software\\Tree\\Keep"));
  // The open key is back and still usable.
  EXPECT_EQ(key.GetPath(), L"Software\\Tree");
  EXPECT_NE(key.OpenSubKey(L"Keep"), nullptr);

  // Missing keys, and paths that name no key, delete nothing.
  for (const wchar_t* path : {L"Ravlo", L"\\Software\\Nothing", L"", L"\\", L"/"}) {
    EXPECT_FALSE(key.DeleteKey(path)) << path;
  }
  EXPECT_TRUE(Exists(L"Software\\Tree\\Keep"));
  RegistryKey none(HKEY_LOCAL_MACHINE, nullptr, L"", KEY_ALL_ACCESS, true);
  EXPECT_FALSE(none.DeleteKey(L""));
  EXPECT_TRUE(Exists(L"Software\\Tree\\Keep"));

  // Absolute path while a key is open; the 64-bit view leaves 32-bit keys.
  RegistryKey wide(HKEY_LOCAL_MACHINE, nullptr, L"", KEY_ALL_ACCESS | KEY_WOW64_64KEY, true);
  EXPECT_FALSE(wide.DeleteKey(L"Software\\Tree"));
  EXPECT_TRUE(key.DeleteKey(L"\\Software\\Tree"));
  EXPECT_FALSE(Exists(L"Software\\Tree"));
}

// Every step of the deletion, the final one too, stays in the view of the
// object's access mask: a key of the same path in the other view is left.
TEST_F(RegistryKeyTest, DeleteKeyStaysInTheViewOfItsAccessMask) {
  Create(L"Software\\Kestrova\\Leaf");  // the programs' 32-bit view
  RegistryKey wide(HKEY_LOCAL_MACHINE, nullptr, L"", KEY_ALL_ACCESS | KEY_WOW64_64KEY, true);
  EXPECT_FALSE(wide.DeleteKey(L"Software\\Kestrova\\Leaf"));
  EXPECT_TRUE(Exists(L"Software\\Kestrova\\Leaf"));

  ASSERT_TRUE(wide.CreateKey(L"Software\\Kestrova\\Leaf\\Child"));
  wide.Close();
  ASSERT_TRUE(Exists(L"Software\\Kestrova\\Leaf\\Child", KEY_WOW64_64KEY));
  EXPECT_FALSE(Exists(L"Software\\Kestrova\\Leaf\\Child"));

  RegistryKey narrow(HKEY_LOCAL_MACHINE, nullptr, L"", KEY_ALL_ACCESS, true);
  EXPECT_TRUE(narrow.DeleteKey(L"Software\\Kestrova\\Leaf"));
  EXPECT_FALSE(Exists(L"Software\\Kestrova\\Leaf"));
  EXPECT_TRUE(Exists(L"Software\\Kestrova\\Leaf\\Child", KEY_WOW64_64KEY));

  EXPECT_TRUE(wide.DeleteKey(L"Software\\Kestrova\\Leaf"));
  EXPECT_FALSE(Exists(L"Software\\Kestrova\\Leaf", KEY_WOW64_64KEY));
  EXPECT_TRUE(Exists(L"Software\\Kestrova", KEY_WOW64_64KEY));
}

TEST_F(RegistryKeyTest, ValueKindsAndStringValues) {
  Create(L"Software\\Kestrova\\Values");
  KeyHolder raw;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kestrova\\Values", 0, KEY_ALL_ACCESS, raw.Out()),
            ERROR_SUCCESS);
  ASSERT_EQ(SetString(raw.Get(), L"InstallLocation", L"C:\\Program Files (x86)\\Vantorix\\"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(raw.Get(), L"Expand", L"%TEMP%", REG_EXPAND_SZ), ERROR_SUCCESS);
  ASSERT_EQ(SetString(raw.Get(), L"Multi", L"a", REG_MULTI_SZ), ERROR_SUCCESS);
  DWORD dword = 7;
  ULONGLONG qword = 8;
  const BYTE blob[3] = {1, 2, 3};
  ASSERT_EQ(RegSetValueExW(raw.Get(), L"Dword", 0, REG_DWORD, reinterpret_cast<BYTE*>(&dword), 4), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(raw.Get(), L"Qword", 0, REG_QWORD, reinterpret_cast<BYTE*>(&qword), 8), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(raw.Get(), L"Blob", 0, REG_BINARY, blob, 3), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(raw.Get(), L"EmptyText", 0, REG_SZ, nullptr, 0), ERROR_SUCCESS);

  RegistryKey key(HKEY_LOCAL_MACHINE, nullptr, L"", KEY_ALL_ACCESS, true);
  // No key open: nothing to read.
  EXPECT_EQ(key.QueryStringValue(L"InstallLocation"), L"");
  ASSERT_TRUE(key.OpenForRead(L"Software\\Kestrova\\Values"));

  struct Case {
    const wchar_t* name;
    bool exists;
    RegValueKind kind;
    DWORD size;
    std::wstring text;
  } cases[] = {
      {L"InstallLocation", true, RegValueKindString, 33 * sizeof(wchar_t), L"C:\\Program Files (x86)\\Vantorix\\"},
      {L"Expand", true, RegValueKindExpandString, 7 * sizeof(wchar_t), L""},
      {L"Dword", true, RegValueKindDword, 4, L""},
      {L"Blob", true, RegValueKindBinary, 3, L""},
      {L"Multi", true, RegValueKindOther, 2 * sizeof(wchar_t), L""},
      {L"Qword", true, RegValueKindOther, 8, L""},
      {L"EmptyText", true, RegValueKindString, 0, L""},
      {L"Missing", false, RegValueKindOther, 0, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RegValueKind kind = RegValueKindBinary;
    DWORD size = 99;
    EXPECT_EQ(key.QueryValueType(c.name, kind, size), c.exists);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(key.QueryStringValue(c.name), c.text);
  }
}

TEST_F(RegistryKeyTest, LongStringValuesNeverOverrunTheBuffer) {
  Create(L"Software\\Kestrova\\Long");
  KeyHolder raw;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kestrova\\Long", 0, KEY_ALL_ACCESS, raw.Out()),
            ERROR_SUCCESS);
  const size_t characters = RegistryKey::ValueBufferBytes / sizeof(wchar_t);
  // Text and terminator fill the buffer exactly.
  const std::wstring fits(characters - 1, L'f');
  ASSERT_EQ(SetString(raw.Get(), L"Fits", fits), ERROR_SUCCESS);
  // The buffer's size of text without a terminator.
  const std::wstring full(characters, L'n');
  ASSERT_EQ(RegSetValueExW(raw.Get(), L"NoTerminator", 0, REG_SZ, reinterpret_cast<const BYTE*>(full.data()),
                           static_cast<DWORD>(full.size() * sizeof(wchar_t))),
            ERROR_SUCCESS);
  // Larger than the buffer.
  ASSERT_EQ(SetString(raw.Get(), L"TooLong", std::wstring(3 * characters, L'x')), ERROR_SUCCESS);

  RegistryKey key(HKEY_LOCAL_MACHINE, nullptr, L"", KEY_ALL_ACCESS, true);
  ASSERT_TRUE(key.OpenForRead(L"Software\\Kestrova\\Long"));
  EXPECT_EQ(key.QueryStringValue(L"Fits"), fits);
  EXPECT_EQ(key.QueryStringValue(L"NoTerminator"), full.substr(0, characters - 1));
  EXPECT_EQ(key.QueryStringValue(L"TooLong"), L"");
  RegValueKind kind = RegValueKindOther;
  DWORD size = 0;
  EXPECT_TRUE(key.QueryValueType(L"TooLong", kind, size));
  EXPECT_EQ(size, (3 * characters + 1) * sizeof(wchar_t));
}

TEST_F(RegistryKeyTest, AttachAndDestructorOwnTheKey) {
  Create(L"Software\\Kestrova\\Own");
  HKEY first = nullptr, second = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kestrova", 0, KEY_READ, &first), ERROR_SUCCESS);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kestrova\\Own", 0, KEY_READ, &second), ERROR_SUCCESS);
  {
    RegistryKey key(HKEY_LOCAL_MACHINE, first, L"Software\\Kestrova", KEY_ALL_ACCESS, false);
    key.Attach(second, L"Software\\Kestrova\\Own");
    // Attaching closed the first key.
    EXPECT_EQ(RegCloseKey(first), ERROR_INVALID_HANDLE);
    EXPECT_EQ(key.GetKey(), second);
    EXPECT_EQ(key.GetPath(), L"Software\\Kestrova\\Own");
  }
  // The destructor closed the second.
  EXPECT_EQ(RegCloseKey(second), ERROR_INVALID_HANDLE);
}

}  // namespace
