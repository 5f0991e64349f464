// The registry between processes: what this test writes, the reg tool (a
// second process) reads, and the other way round.
#include <windows.h>

#include <string>
#include <vector>

#include "host_text.h"
#include "machine_root.h"
#include "reg_process.h"
#include "registry_helpers.h"

namespace {

using registrytest::KeyHolder;
using registrytest::QueryBytes;
using registrytest::QueryString;
using registrytest::RunReg;
using registrytest::SetString;

const char kNotFound[] = "ERROR: The system was unable to find the specified registry key or value.\n";

class RegistryProcessTest : public testsupport::MachineRootTest {};

TEST_F(RegistryProcessTest, RegSeesWhatTheProgramWroteInThe32BitView) {
  KeyHolder key;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{RAVLO}", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, key.Out(), nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(SetString(key.Get(), L"InstallLocation", L"C:\\Program Files (x86)\\Vantorix\\"), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key.Get(), L"DisplayName", L"Vantorix中文"), ERROR_SUCCESS);
  DWORD flag = 1;
  ASSERT_EQ(RegSetValueExW(key.Get(), L"NoModify", 0, REG_DWORD, reinterpret_cast<BYTE*>(&flag), sizeof flag),
            ERROR_SUCCESS);

  const std::string keyName = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{RAVLO}";
  auto result = RunReg({"query", keyName, "/reg:32"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out,
            "\n"
            "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{RAVLO}\n"
            "    InstallLocation    REG_SZ    C:\\Program Files (x86)\\Vantorix\\\n"
            "    DisplayName    REG_SZ    Vantorix中文\n"
            "    NoModify    REG_DWORD    0x1\n"
            "\n");

  result = RunReg({"query", keyName, "/v", "installlocation", "/reg:32"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out,
            "\n"
            "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{RAVLO}\n"
            "    installlocation    REG_SZ    C:\\Program Files (x86)\\Vantorix\\\n"
            "\n");

  // reg works in the 64-bit view unless told otherwise.
  for (const auto& args : std::vector<std::vector<std::string>>{{"query", keyName},
                                                                 {"query", keyName, "/reg:64"},
                                                                 {"query", keyName, "/v", "Missing", "/reg:32"}}) {
    result = RunReg(args);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, kNotFound);
  }
  result = RunReg({"query", "HKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\"
                            "Uninstall\\{RAVLO}",
                   "/v", "NoModify"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_NE(result.out.find("    NoModify    REG_DWORD    0x1\n"), std::string::npos);
}

TEST_F(RegistryProcessTest, ProgramSeesWhatRegAdded) {
  const std::string key = "HKCU\\Software\\Kestrova\\Values";
  struct Case {
    const char* name;
    const char* type;
    const char* data;
    DWORD expectedType;
    std::vector<BYTE> expected;
  };
  auto wide = [](const std::wstring& text) {
    const BYTE* p = reinterpret_cast<const BYTE*>(text.c_str());
    return std::vector<BYTE>(p, p + (text.size() + 1) * sizeof(wchar_t));
  };
  auto dword = [](DWORD v) { return std::vector<BYTE>(reinterpret_cast<BYTE*>(&v), reinterpret_cast<BYTE*>(&v) + 4); };
  ULONGLONG q = 0x100000000ull;
  std::vector<BYTE> multi = wide(L"a");
  for (BYTE b : wide(L"bc")) multi.push_back(b);
  for (BYTE b : wide(L"")) multi.push_back(b);
  const Case cases[] = {
      {"Text", "REG_SZ", "C:\\Users\\User\\", REG_SZ, wide(L"C:\\Users\\User\\")},
      {"Expand", "REG_EXPAND_SZ", "%TEMP%", REG_EXPAND_SZ, wide(L"%TEMP%")},
      {"Hex", "REG_DWORD", "0x10", REG_DWORD, dword(16)},
      {"Decimal", "reg_dword", "42", REG_DWORD, dword(42)},
      {"Quad", "REG_QWORD", "0x100000000", REG_QWORD,
       std::vector<BYTE>(reinterpret_cast<BYTE*>(&q), reinterpret_cast<BYTE*>(&q) + 8)},
      {"Blob", "REG_BINARY", "00ff10", REG_BINARY, {0x00, 0xff, 0x10}},
      {"Multi", "REG_MULTI_SZ", "a\\0bc", REG_MULTI_SZ, multi},
  };
  for (const auto& c : cases) {
    auto result = RunReg({"add", key, "/v", c.name, "/t", c.type, "/d", c.data, "/f"});
    EXPECT_EQ(result.exitCode, 0) << c.name << ": " << result.out;
    EXPECT_EQ(result.out, "The operation completed successfully.\n");
  }
  KeyHolder opened;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Kestrova\\Values", 0, KEY_READ, opened.Out()),
            ERROR_SUCCESS);
  for (const auto& c : cases) {
    DWORD type = 0;
    LONG rc = 0;
    const std::wstring name = win32::WideFromHostUtf8(c.name);
    EXPECT_EQ(QueryBytes(opened.Get(), name.c_str(), &type, &rc), c.expected) << c.name;
    EXPECT_EQ(type, c.expectedType) << c.name;
  }

  // Bad data is refused and nothing is written.
  auto bad = RunReg({"add", key, "/v", "Bad", "/t", "REG_DWORD", "/d", "twelve", "/f"});
  EXPECT_EQ(bad.exitCode, 1);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(opened.Get(), L"Bad", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

  // An existing value is not replaced without /f when no one says yes.
  auto kept = RunReg({"add", key, "/v", "Text", "/d", "other"});
  EXPECT_EQ(kept.exitCode, 1);
  EXPECT_EQ(QueryString(opened.Get(), L"Text"), L"C:\\Users\\User\\");
}

TEST_F(RegistryProcessTest, RegAddAndDeleteFollowTheViewAndRemoveWholeTrees) {
  // reg /reg:32 writes where the program's default view reads.
  ASSERT_EQ(RunReg({"add", "HKLM\\Software\\Kestrova\\Ravlo\\A\\B", "/v", "InstallLocation", "/d", "C:\\x\\", "/f",
                    "/reg:32"})
                .exitCode,
            0);
  KeyHolder key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kestrova\\Ravlo\\A\\B", 0, KEY_READ, key.Out()),
            ERROR_SUCCESS);
  EXPECT_EQ(QueryString(key.Get(), L"InstallLocation"), L"C:\\x\\");

  // Without /f and without an answer, nothing is deleted.
  EXPECT_EQ(RunReg({"delete", "HKLM\\Software\\Kestrova", "/reg:32"}).exitCode, 1);
  // The 64-bit view has no such key.
  auto missing = RunReg({"delete", "HKLM\\Software\\Kestrova", "/f"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.out, kNotFound);
  EXPECT_EQ(QueryString(key.Get(), L"InstallLocation"), L"C:\\x\\");

  // A value, then the whole tree.
  auto value = RunReg({"delete", "HKLM\\Software\\Kestrova\\Ravlo\\A\\B", "/v", "InstallLocation", "/f", "/reg:32"});
  EXPECT_EQ(value.exitCode, 0) << value.out;
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key.Get(), L"InstallLocation", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  auto tree = RunReg({"delete", "HKLM\\Software\\Kestrova", "/f", "/reg:32"});
  EXPECT_EQ(tree.exitCode, 0) << tree.out;
  EXPECT_EQ(RegQueryValueExW(key.Get(), L"InstallLocation", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
  KeyHolder gone;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Kestrova", 0, KEY_READ, gone.Out()), ERROR_FILE_NOT_FOUND);

  // Bad key names and switches.
  EXPECT_EQ(RunReg({"query", "HKXX\\Software"}).out, "ERROR: Invalid key name.\n");
  EXPECT_EQ(RunReg({"query", "HKLM\\Software", "/bogus"}).exitCode, 1);
}

}  // namespace
