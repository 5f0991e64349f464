// The library loader: search order, error numbers, built-in system modules,
// and our own symbols staying out of loaded libraries' way.
#include <windows.h>

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "machine_root.h"

namespace {

namespace fs = std::filesystem;

typedef int (*ProbeValueFn)();
typedef unsigned int (*ProbeLastErrorFn)();

class LibraryTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    system32_ = DriveC() + "/Windows/System32";
    fs::create_directories(system32_);
  }

  // Puts the system build of the probe into C:\Windows\System32 under a name.
  void InstallSystemProbe(const std::string& name) {
    fs::copy_file(PROBE_SYSTEM_LIBRARY, system32_ + "/" + name, fs::copy_options::overwrite_existing);
  }

  static int ValueOf(HMODULE module) {
    auto fn = reinterpret_cast<ProbeValueFn>(GetProcAddress(module, "ProbeValue"));
    return fn ? fn() : -1;
  }

  std::string system32_;
};

TEST_F(LibraryTest, BareNameSearchesProgramDirectoryThenSystemDirectory) {
  InstallSystemProbe("ravlo_probe.dll");
  InstallSystemProbe("ravlo_system_only.dll");

  // The program's directory wins over the system directory.
  HMODULE beside = LoadLibraryW(L"ravlo_probe.dll");
  ASSERT_NE(beside, nullptr) << GetLastError();
  EXPECT_EQ(ValueOf(beside), 1);

  // Found only in the system directory; ".dll" is implied without an extension.
  HMODULE system = LoadLibraryW(L"ravlo_system_only");
  ASSERT_NE(system, nullptr) << GetLastError();
  EXPECT_EQ(ValueOf(system), 2);

  // A full Windows path loads exactly that file.
  HMODULE byPath = LoadLibraryW(L"C:\\Windows\\System32\\ravlo_probe.dll");
  ASSERT_NE(byPath, nullptr) << GetLastError();
  EXPECT_EQ(ValueOf(byPath), 2);
  EXPECT_NE(byPath, beside);

  EXPECT_TRUE(FreeLibrary(beside));
  EXPECT_TRUE(FreeLibrary(system));
  EXPECT_TRUE(FreeLibrary(byPath));
}

TEST_F(LibraryTest, ModuleHandleFollowsReferenceCount) {
  HMODULE first = LoadLibraryW(L"ravlo_probe.dll");
  ASSERT_NE(first, nullptr);
  HMODULE second = LoadLibraryW(L"ravlo_probe.dll");
  EXPECT_EQ(second, first);

  // Module names match without regard to case, with or without extension.
  EXPECT_EQ(GetModuleHandleW(L"RAVLO_PROBE.DLL"), first);
  EXPECT_EQ(GetModuleHandleW(L"ravlo_probe"), first);

  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleW(L"ravlo_probe.dll"), first);
  EXPECT_EQ(ValueOf(first), 1);
  EXPECT_TRUE(FreeLibrary(second));

  SetLastError(0);
  EXPECT_EQ(GetModuleHandleW(L"ravlo_probe.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(FreeLibrary(first));
}

TEST_F(LibraryTest, FailuresGiveWindowsErrorNumbers) {
  testsupport::WriteHostFile(system32_ + "/notalibrary.dll", "this is text, not a library\n");
  testsupport::WriteHostFile(system32_ + "/empty.dll", "");
  fs::create_directories(system32_ + "/folder.dll");

  struct Case {
    const wchar_t* name;
    DWORD error;
  } cases[] = {
      {L"no_such_module.dll", ERROR_MOD_NOT_FOUND},
      {L"C:\\Windows\\System32\\no_such_module.dll", ERROR_MOD_NOT_FOUND},
      {L"Q:\\no_drive\\module.dll", ERROR_MOD_NOT_FOUND},
      {L"folder.dll", ERROR_MOD_NOT_FOUND},
      {L"", ERROR_MOD_NOT_FOUND},
      {L"notalibrary.dll", ERROR_BAD_EXE_FORMAT},
      {L"empty.dll", ERROR_BAD_EXE_FORMAT},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(c.name), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }

  HMODULE probe = LoadLibraryW(L"ravlo_probe.dll");
  ASSERT_NE(probe, nullptr);
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(probe, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(probe, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(1))), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(probe));
}

TEST_F(LibraryTest, SystemModulesAreBuiltIn) {
  HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
  ASSERT_NE(advapi, nullptr);
  EXPECT_EQ(LoadLibraryW(L"ADVAPI32"), advapi);
  EXPECT_EQ(GetModuleHandleW(L"AdvApi32.DLL"), advapi);

  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  ASSERT_NE(kernel, nullptr);
  EXPECT_NE(kernel, advapi);
  EXPECT_EQ(GetProcAddress(kernel, "GetLastError"), reinterpret_cast<FARPROC>(&GetLastError));
  EXPECT_EQ(GetProcAddress(kernel, "LoadLibraryW"), reinterpret_cast<FARPROC>(&LoadLibraryW));

  // The registry key object finds the key deletion this way.
  EXPECT_EQ(GetProcAddress(advapi, "RegDeleteKeyExW"), reinterpret_cast<FARPROC>(&RegDeleteKeyExW));
  EXPECT_EQ(GetProcAddress(advapi, "RegDeleteKeyW"), reinterpret_cast<FARPROC>(&RegDeleteKeyW));

  SetLastError(0);
  EXPECT_EQ(GetProcAddress(advapi, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_TRUE(FreeLibrary(advapi));
  EXPECT_EQ(GetModuleHandleW(L"advapi32.dll"), advapi);
}

TEST_F(LibraryTest, OurSymbolsStayHiddenFromLoadedLibraries) {
  HMODULE probe = LoadLibraryW(L"ravlo_probe.dll");
  ASSERT_NE(probe, nullptr);
  auto probeLastError = reinterpret_cast<ProbeLastErrorFn>(GetProcAddress(probe, "ProbeLastError"));
  ASSERT_NE(probeLastError, nullptr);

  // The library's own GetLastError answers, not the layer's.
  SetLastError(7);
  EXPECT_EQ(probeLastError(), 4242u);
  EXPECT_EQ(GetLastError(), 7u);

  // The program handle exports none of the layer's functions either.
  HMODULE program = GetModuleHandleW(nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(GetProcAddress(program, "_Z12GetLastErrorv"), nullptr);
  EXPECT_EQ(::dlsym(RTLD_DEFAULT, "_Z12LoadLibraryWPKw"), nullptr);
  EXPECT_TRUE(FreeLibrary(probe));
}

}  // namespace
