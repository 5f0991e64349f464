// The registry functions on a fresh machine per test: keys, values, errors,
// access rights, deleted keys and writes from several processes at once.
#include <windows.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "machine_root.h"
#include "registry_helpers.h"
#include "registry_permissions.h"

namespace {

using registrytest::KeyHolder;
using registrytest::QueryBytes;
using registrytest::QueryString;
using registrytest::SetString;

// Key shared by several tests below HKEY_LOCAL_MACHINE; each test creates it itself.
const wchar_t kAppKey[] = L"Software\\Kestrova\\Ravlo";

// The base fixture supplies the machine root; this one adds nothing.
class RegistryApiTest : public testsupport::MachineRootTest {};

TEST_F(RegistryApiTest, CreateMakesMissingKeysAndReportsDisposition) {
  KeyHolder key;
  DWORD disposition = 0;
  // One call creates all missing levels and reports REG_CREATED_NEW_KEY; the second names the same
  // key in other case with a trailing separator and reports REG_OPENED_EXISTING_KEY. Out closes
  // the first handle before the second call fills it.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kestrova\\Ravlo\\Deep\\Er", 0, nullptr,
                            REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.Out(), &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\kestrova\\RAVLO\\deep\\er\\", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, key.Out(), &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

  // Names match without case and keep the case they were created with.
  KeyHolder parent;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"software\\KESTROVA", 0, KEY_READ, parent.Out()), ERROR_SUCCESS);
  wchar_t name[64];
  DWORD length = 64;
  // Index 0 is the only sub-key here, and length comes back in characters without the terminator,
  // 5 for the stored name.
  ASSERT_EQ(RegEnumKeyExW(parent.Get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(name), L"Ravlo");
  EXPECT_EQ(length, 5u);

  // Relative to an open key.
  KeyHolder relative;
  EXPECT_EQ(RegOpenKeyExW(parent.Get(), L"Ravlo\\Deep", 0, KEY_READ, relative.Out()), ERROR_SUCCESS);
  // A failed open must leave the output null; Out had already closed the handle the holder held
  // before.
  EXPECT_EQ(RegOpenKeyExW(parent.Get(), L"Missing", 0, KEY_READ, relative.Out()), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(relative.Get(), nullptr);
  // An empty component from a doubled separator is rejected as a bad path name, not skipped.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\\\Kestrova", 0, KEY_READ, relative.Out()),
            ERROR_BAD_PATHNAME);
}

TEST_F(RegistryApiTest, ValuesOfEveryTypeReadBackWithTheirSizes) {
  KeyHolder key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAppKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Out(), nullptr),
            ERROR_SUCCESS);

  const std::wstring text = L"C:\\Program Files (x86)\\Vantorix\\";
  const wchar_t multi[] = L"one\0two\0";
  const DWORD dword = 0x12345678;
  const ULONGLONG qword = 0x1122334455667788ull;
  const BYTE binary[] = {0, 1, 2, 0xFE, 0xFF};
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> data;
  };
  // Copies n raw bytes from p, so each case holds exactly the bytes stored, terminators included.
  auto bytes = [](const void* p, size_t n) {
    return std::vector<BYTE>(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + n);
  };
  // String sizes count the terminator: the expand string is 8 characters plus 1, the default value
  // 7 plus 1. The multi-string array keeps its two embedded terminators plus the literal's own, so
  // it ends in a double terminator. A null name sets the key's default value.
  const Case cases[] = {
      {L"InstallLocation", REG_SZ, bytes(text.c_str(), (text.size() + 1) * sizeof(wchar_t))},
      {L"Expand", REG_EXPAND_SZ, bytes(L"%TEMP%\\x", 9 * sizeof(wchar_t))},
      {L"Multi", REG_MULTI_SZ, bytes(multi, sizeof multi)},
      {L"Count", REG_DWORD, bytes(&dword, sizeof dword)},
      {L"Big", REG_QWORD, bytes(&qword, sizeof qword)},
      {L"Blob", REG_BINARY, bytes(binary, sizeof binary)},
      {L"Empty", REG_BINARY, {}},
      {nullptr, REG_SZ, bytes(L"default", 8 * sizeof(wchar_t))},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(RegSetValueExW(key.Get(), c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
              ERROR_SUCCESS);
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : L"(default)");
    // Size and type without a buffer.
    DWORD type = 0, size = 0;
    // With a null data buffer the call reports only the type and the byte size.
    ASSERT_EQ(RegQueryValueExW(key.Get(), c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.data.size());
    // The data itself.
    LONG rc = 0;
    EXPECT_EQ(QueryBytes(key.Get(), c.name, &type, &rc), c.data);
    EXPECT_EQ(rc, ERROR_SUCCESS);
    // A buffer one byte short: ERROR_MORE_DATA with the needed size, buffer untouched.
    if (!c.data.empty()) {
      // A buffer one byte short must fail with ERROR_MORE_DATA and put the full size in shortSize;
      // the empty value is skipped because its size minus one would wrap around.
      std::vector<BYTE> shortBuffer(c.data.size() - 1, 0xAA);
      DWORD shortSize = static_cast<DWORD>(shortBuffer.size());
      EXPECT_EQ(RegQueryValueExW(key.Get(), c.name, nullptr, nullptr, shortBuffer.data(), &shortSize),
                ERROR_MORE_DATA);
      EXPECT_EQ(shortSize, c.data.size());
    }
  }
  // Value names match without case, and an empty name reads the same default value that a null
  // name set.
  EXPECT_EQ(QueryString(key.Get(), L"installlocation"), text);
  EXPECT_EQ(QueryString(key.Get(), L""), L"default");

  // Missing values, replacing and deleting.
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key.Get(), L"Nothing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // Setting an existing name in other case replaces the whole value, type included: the DWORD
  // becomes REG_SZ.
  ASSERT_EQ(SetString(key.Get(), L"COUNT", L"now text"), ERROR_SUCCESS);
  DWORD type = 0;
  LONG rc = 0;
  QueryBytes(key.Get(), L"Count", &type, &rc);
  EXPECT_EQ(type, REG_SZ);
  // Delete also matches names without case; the second delete finds nothing.
  EXPECT_EQ(RegDeleteValueW(key.Get(), L"count"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key.Get(), L"Count"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(key.Get(), L"Count", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryApiTest, EnumerationAndKeyInformation) {
  KeyHolder key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Enum", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Out(),
                            nullptr),
            ERROR_SUCCESS);
  // Created out of name order, so the enumeration below shows sorting rather than creation order.
  for (const wchar_t* name : {L"charlie", L"Alpha", L"bravo-longest"}) {
    KeyHolder sub;
    ASSERT_EQ(RegCreateKeyExW(key.Get(), name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, sub.Out(), nullptr),
              ERROR_SUCCESS);
  }
  ASSERT_EQ(SetString(key.Get(), L"Name", L"12345"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key.Get(), L"LongerName", L"1"), ERROR_SUCCESS);

  DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValue = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values,
                             &maxValueName, &maxValue, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subKeys, 3u);
  EXPECT_EQ(maxSubKey, 13u);  // "bravo-longest", without terminator
  EXPECT_EQ(values, 2u);
  // LongerName has 10 characters, and the largest data is "12345" with its terminator, 6
  // characters.
  EXPECT_EQ(maxValueName, 10u);
  EXPECT_EQ(maxValue, 6 * sizeof(wchar_t));

  // Sub-keys come in name order without regard to case.
  std::vector<std::wstring> names;
  wchar_t buffer[32];
  // Indexes run up from 0 until ERROR_NO_MORE_ITEMS; any other failure ends the test.
  for (DWORD i = 0;; ++i) {
    DWORD length = 32;
    LONG rc = RegEnumKeyExW(key.Get(), i, buffer, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    names.push_back(buffer);
  }
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Alpha", L"bravo-longest", L"charlie"}));

  // A name buffer too small for name and terminator.
  DWORD length = 13;
  // Index 1 is bravo-longest, 13 characters, so a 13-character buffer leaves no room for the
  // terminator.
  EXPECT_EQ(RegEnumKeyExW(key.Get(), 1, buffer, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

  // Values in the order they were made.
  DWORD nameLength = 32, type = 0, size = 0;
  // Index 1 is the second value made, LongerName, whose data "1" plus terminator is 2 characters;
  // with only two values, index 2 is past the end.
  ASSERT_EQ(RegEnumValueW(key.Get(), 1, buffer, &nameLength, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(buffer), L"LongerName");
  EXPECT_EQ(size, 2 * sizeof(wchar_t));
  // The length is both input and output, so it is reset before each call.
  nameLength = 32;
  EXPECT_EQ(RegEnumValueW(key.Get(), 2, buffer, &nameLength, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryApiTest, DeletingKeys) {
  KeyHolder leaf;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Del\\Mid\\Leaf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            leaf.Out(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetString(leaf.Get(), L"v", L"x"), ERROR_SUCCESS);

  // A key with sub-keys cannot be deleted; a missing one is not found.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Del\\Mid"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Del\\Nothing"), ERROR_FILE_NOT_FOUND);
  // An empty path names HKEY_LOCAL_MACHINE itself, and that delete is refused with
  // ERROR_ACCESS_DENIED.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L""), ERROR_ACCESS_DENIED);

  KeyHolder mid;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Del\\Mid", 0, KEY_ALL_ACCESS, mid.Out()), ERROR_SUCCESS);
  // Deleting the leaf through a handle to its parent, named in other case, leaves Mid without
  // sub-keys so the delete by path now succeeds.
  EXPECT_EQ(RegDeleteKeyExW(mid.Get(), L"LEAF", 0, 0), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Del\\Mid"), ERROR_SUCCESS);

  // Handles of deleted keys answer ERROR_KEY_DELETED, also once a key of the
  // same name exists again; closing them still works.
  KeyHolder again;
  // The re-created key at the same path is a different key: the old handle does not reach it, and
  // it does not have the old value.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Del\\Mid\\Leaf", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            again.Out(), nullptr),
            ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(leaf.Get(), L"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  EXPECT_EQ(SetString(leaf.Get(), L"v", L"y"), ERROR_KEY_DELETED);
  KeyHolder child;
  // A deleted key cannot gain children through its old handle either.
  EXPECT_EQ(RegCreateKeyExW(mid.Get(), L"Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, child.Out(), nullptr),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegQueryValueExW(again.Get(), L"v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(leaf.Get()), ERROR_SUCCESS);
  // The first close of a deleted key's handle succeeds and the second finds the handle gone; the
  // holder is then cleared by hand so its destructor does not close it again.
  EXPECT_EQ(RegCloseKey(leaf.Get()), ERROR_INVALID_HANDLE);
  *leaf.Out() = nullptr;
}

TEST_F(RegistryApiTest, HandlesHoldOnlyTheRightsTheyWereOpenedWith) {
  KeyHolder key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAppKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Out(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetString(key.Get(), L"v", L"x"), ERROR_SUCCESS);

  KeyHolder queryOnly;
  // KEY_QUERY_VALUE alone allows reading, but setting values, enumerating sub-keys and creating
  // sub-keys each need rights this handle lacks.
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAppKey, 0, KEY_QUERY_VALUE, queryOnly.Out()), ERROR_SUCCESS);
  EXPECT_EQ(QueryString(queryOnly.Get(), L"v"), L"x");
  EXPECT_EQ(SetString(queryOnly.Get(), L"v", L"y"), ERROR_ACCESS_DENIED);
  wchar_t name[16];
  DWORD length = 16;
  EXPECT_EQ(RegEnumKeyExW(queryOnly.Get(), 0, name, &length, nullptr, nullptr, nullptr, nullptr),
            ERROR_ACCESS_DENIED);
  KeyHolder sub;
  EXPECT_EQ(RegCreateKeyExW(queryOnly.Get(), L"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, sub.Out(), nullptr),
            ERROR_ACCESS_DENIED);

  KeyHolder readOnly;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAppKey, 0, KEY_READ, readOnly.Out()), ERROR_SUCCESS);
  // KEY_READ does not include the right to delete values, and the value is still there through the
  // full-access handle.
  EXPECT_EQ(RegDeleteValueW(readOnly.Get(), L"v"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(QueryString(key.Get(), L"v"), L"x");

  DWORD size = 0;
  // A handle value that no open call returned is rejected with ERROR_INVALID_HANDLE.
  EXPECT_EQ(RegQueryValueExW(reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x4242)), L"v", nullptr, nullptr,
                             nullptr, &size),
            ERROR_INVALID_HANDLE);
}

TEST_F(RegistryApiTest, KeyPermissionsLimitWhatAnOpenMayAskFor) {
  KeyHolder key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAppKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Out(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetString(key.Get(), L"v", L"x"), ERROR_SUCCESS);
  // Limits what later opens of the key may ask for to KEY_QUERY_VALUE.
  ASSERT_EQ(win32::SetRegistryKeyAccess(HKEY_LOCAL_MACHINE, kAppKey, 0, KEY_QUERY_VALUE), ERROR_SUCCESS);

  // Any request holding a right beyond KEY_QUERY_VALUE fails whole, with no partial grant;
  // KEY_WOW64_32KEY selects a view and is not counted as a right.
  struct Case {
    REGSAM desired;
    LONG result;
  } cases[] = {
      {KEY_READ, ERROR_ACCESS_DENIED},
      {KEY_ALL_ACCESS, ERROR_ACCESS_DENIED},
      {READ_CONTROL | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, ERROR_ACCESS_DENIED},
      {KEY_QUERY_VALUE, ERROR_SUCCESS},
      {KEY_QUERY_VALUE | KEY_WOW64_32KEY, ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    KeyHolder opened;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAppKey, 0, c.desired, opened.Out()), c.result) << c.desired;
  }
  // Creating an existing key opens it with the rights asked for.
  KeyHolder created;
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAppKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, created.Out(),
                            nullptr),
            ERROR_ACCESS_DENIED);
  // Without DELETE among its rights the key stays.
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, kAppKey), ERROR_ACCESS_DENIED);

  // An all-ones mask lifts the limit, after which KEY_READ opens and the key can be deleted.
  ASSERT_EQ(win32::SetRegistryKeyAccess(HKEY_LOCAL_MACHINE, kAppKey, 0, 0xFFFFFFFFu), ERROR_SUCCESS);
  KeyHolder opened;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAppKey, 0, KEY_READ, opened.Out()), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, kAppKey), ERROR_SUCCESS);
}

TEST_F(RegistryApiTest, ConcurrentWritersFromSeveralProcessesLoseNothing) {
  KeyHolder key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Out(),
                            nullptr),
            ERROR_SUCCESS);
  // 4 writers times 25 values gives 100 distinct names, w0_0 to w3_24.
  const int kWriters = 4, kValuesEach = 25;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    // fork gives each writer its own process, so their writes meet only in the shared registry
    // storage.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child counts failures instead of using test assertions and reports them only through its
    // exit status; _exit skips the atexit handlers and static destructors copied from the parent.
    if (pid == 0) {
      int failures = 0;
      for (int i = 0; i < kValuesEach; ++i) {
        HKEY own = nullptr;
        // Each write opens the key anew, as separate programs would.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Shared", 0, KEY_SET_VALUE, &own) != ERROR_SUCCESS) {
          ++failures;
          continue;
        }
        // The data encodes writer and index: writer 3, index 24 gives 3024, checked at the end.
        DWORD data = static_cast<DWORD>(w * 1000 + i);
        std::wstring name = L"w" + std::to_wstring(w) + L"_" + std::to_wstring(i);
        if (RegSetValueExW(own, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&data), sizeof data) !=
            ERROR_SUCCESS) {
          ++failures;
        }
        RegCloseKey(own);
      }
      ::_exit(failures == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    // Each child must exit normally with 0, meaning all 25 of its opens and writes succeeded.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // A lost or overwritten write would show as fewer than 100 values.
  EXPECT_EQ(values, static_cast<DWORD>(kWriters * kValuesEach));
  DWORD data = 0, size = sizeof data;
  EXPECT_EQ(RegQueryValueExW(key.Get(), L"w3_24", nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(data, 3024u);
}

}  // namespace
