// The engine object itself, in this process: its work directory, the
// install location of an earlier installation and a failed size query.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "IInstallKernel.h"
#include "Log.h"
#include "log_lines.h"
#include "machine_root.h"
#include "test_files.h"
#include <windows.h>

namespace {

using testsupport::Lines;
using testsupport::ReadHostFile;

// The product's braced identifier as ReadInstallLocation takes it; UninstallKey is the HKLM
// Uninstall subkey named by the same identifier, where the test plants the values the kernel
// reads.
const wchar_t* const ProductKey = L"{A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37}";
const wchar_t* const UninstallKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{A7C3E915-2B6D-4F80-9D14-6E5B0C8F2A37}";

class KernelTest : public testsupport::MachineRootTest {};

TEST_F(KernelTest, MakesItsWorkDirectoryAndReadsTheInstallLocation) {
  IInstallKernel* kernel = GetInstallKernel();
  // Each call returns the same object, so everything below acts on one kernel.
  EXPECT_EQ(kernel, GetInstallKernel());
  EXPECT_EQ(kernel->GetWorkDirectory(), L"C:\\Program Files (x86)\\Common Files\\ravlo\\");
  // The test name says the kernel makes this folder itself; here the test checks that it exists on
  // the host's drive C.
  EXPECT_TRUE(enginetest::HostFileExists(DriveC() + "/Program Files (x86)/Common Files/ravlo"));

  // The sentinel shows that a false return, with no Uninstall key at all, leaves the out-parameter
  // untouched.
  std::wstring location = L"unchanged";
  EXPECT_FALSE(kernel->ReadInstallLocation(ProductKey, location));
  EXPECT_EQ(location, L"unchanged");

  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, UninstallKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  // Once the key exists the read succeeds even without an InstallLocation value, and gives an
  // empty string.
  EXPECT_TRUE(kernel->ReadInstallLocation(ProductKey, location));
  EXPECT_EQ(location, L"") << "no InstallLocation value";

  const wchar_t expandable[] = L"%ProgramFiles%\\ravlo\\";
  // sizeof counts the terminating null, which the registry expects in string data.
  RegSetValueExW(key, L"InstallLocation", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expandable),
                 sizeof expandable);
  // Reset the location so the empty result below comes from this read, not the one before.
  location = L"unchanged";
  EXPECT_TRUE(kernel->ReadInstallLocation(ProductKey, location));
  EXPECT_EQ(location, L"") << "only REG_SZ counts";

  const wchar_t plain[] = L"D:\\Apps\\ravlo\\";
  RegSetValueExW(key, L"InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(plain), sizeof plain);
  RegCloseKey(key);
  EXPECT_TRUE(kernel->ReadInstallLocation(ProductKey, location));
  EXPECT_EQ(location, L"D:\\Apps\\ravlo\\");

  kernel->SetInstallPath(L"E:\\Chosen\\ravlo\\");
  EXPECT_EQ(kernel->GetInstallPath(), L"E:\\Chosen\\ravlo\\");
}

TEST_F(KernelTest, FailedSizeQueryGivesZero) {
  SetLogFile("C:\\kernel-test.log");
  DriveC();
  // Without Init there is no service address: the query cannot be sent.
  EXPECT_EQ(GetInstallKernel()->GetPackageSize(), 0);
  std::vector<std::string> lines = Lines(ReadHostFile(DriveC() + "/kernel-test.log"));
  // The failed query writes exactly one line to the log.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(testsupport::LogMessage(lines[0]), "failed to get main package info, errorCode: -1 .");
}

}  // namespace
