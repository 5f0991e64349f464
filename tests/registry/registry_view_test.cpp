// The 32- and 64-bit views of the registry.
#include <windows.h>

#include <string>

#include "machine_root.h"
#include "registry_helpers.h"

namespace {

using registrytest::KeyHolder;
using registrytest::QueryString;
using registrytest::SetString;

class RegistryViewTest : public testsupport::MachineRootTest {
 protected:
  static LONG Open(HKEY root, const wchar_t* path, REGSAM sam, KeyHolder* key) {
    return RegOpenKeyExW(root, path, 0, KEY_READ | sam, key->Out());
  }
};

TEST_F(RegistryViewTest, LocalMachineSoftwareIsRedirectedInThe32BitView) {
  KeyHolder key;
  // No view bit: a 32-bit program works in the 32-bit view.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kestrova\\Ravlo", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            key.Out(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetString(key.Get(), L"InstallLocation", L"C:\\x\\"), ERROR_SUCCESS);

  struct Case {
    const wchar_t* path;
    REGSAM view;
    LONG result;
  } cases[] = {
      {L"Software\\Kestrova\\Ravlo", 0, ERROR_SUCCESS},
      {L"Software\\Kestrova\\Ravlo", KEY_WOW64_32KEY, ERROR_SUCCESS},
      {L"SOFTWARE\\Kestrova\\Ravlo", KEY_WOW64_64KEY, ERROR_FILE_NOT_FOUND},
      {L"Software\\WOW6432Node\\Kestrova\\Ravlo", KEY_WOW64_64KEY, ERROR_SUCCESS},
      // Naming the redirected key in the 32-bit view does not redirect twice.
      {L"Software\\Wow6432Node\\Kestrova\\Ravlo", KEY_WOW64_32KEY, ERROR_SUCCESS},
  };
  for (const auto& c : cases) {
    KeyHolder opened;
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, c.path, c.view, &opened), c.result) << c.path << " view " << c.view;
    if (c.result == ERROR_SUCCESS) {
      EXPECT_EQ(QueryString(opened.Get(), L"InstallLocation"), L"C:\\x\\");
    }
  }

  // Deleting in the 64-bit view does not reach the 32-bit key.
  EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kestrova\\Ravlo", KEY_WOW64_64KEY, 0),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kestrova\\Ravlo", KEY_WOW64_32KEY, 0), ERROR_SUCCESS);
}

TEST_F(RegistryViewTest, SoftwareKeyItselfAndItsChildrenFollowTheView) {
  // Opening Software in the 32-bit view gives WOW6432Node; paths below that
  // handle are not redirected again.
  KeyHolder software32;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_ALL_ACCESS, software32.Out()), ERROR_SUCCESS);
  KeyHolder child;
  ASSERT_EQ(RegCreateKeyExW(software32.Get(), L"Kestrova", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, child.Out(),
                            nullptr),
            ERROR_SUCCESS);
  KeyHolder check;
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, L"Software\\WOW6432Node\\Kestrova", KEY_WOW64_64KEY, &check), ERROR_SUCCESS);
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, L"Software\\Kestrova", KEY_WOW64_64KEY, &check), ERROR_FILE_NOT_FOUND);

  // A fresh machine has the Uninstall key in both views.
  const wchar_t uninstall[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, uninstall, KEY_WOW64_32KEY, &check), ERROR_SUCCESS);
  EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, uninstall, KEY_WOW64_64KEY, &check), ERROR_SUCCESS);
}

TEST_F(RegistryViewTest, CurrentUserIsSharedByBothViews) {
  KeyHolder key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Kestrova", 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                            nullptr, key.Out(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetString(key.Get(), L"v", L"shared"), ERROR_SUCCESS);
  KeyHolder other;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, L"Software\\Kestrova", KEY_WOW64_64KEY, &other), ERROR_SUCCESS);
  EXPECT_EQ(QueryString(other.Get(), L"v"), L"shared");
  EXPECT_EQ(Open(HKEY_CURRENT_USER, L"Software\\WOW6432Node\\Kestrova", KEY_WOW64_64KEY, &other),
            ERROR_FILE_NOT_FOUND);
  // The compatibility assistant's key exists on a fresh machine.
  EXPECT_EQ(Open(HKEY_CURRENT_USER,
                 L"Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Compatibility Assistant\\Persisted",
                 0, &other),
            ERROR_SUCCESS);
}

}  // namespace
