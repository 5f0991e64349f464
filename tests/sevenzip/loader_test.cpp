#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <functional>

#include "ComRef.h"
#include "SevenZipException.h"
#include "SevenZipExtractor.h"
#include "SevenZipLoader.h"
#include "archive_fixture.h"

namespace {

using SevenZip::SevenZipException;
using SevenZip::SevenZipLoader;

class LoaderTest : public sevenzip_test::ArchiveTest {};

std::wstring MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const SevenZipException& e) {
    return e.Message();
  }
  return L"(nothing thrown)";
}

TEST_F(LoaderTest, LoadsTheLibraryBesideTheProgramAndFreesItWhenDestroyed) {
  {
    SevenZipLoader loader;
    loader.LoadDll(L"7z.dll");
    EXPECT_NE(GetModuleHandleW(L"7z.dll"), nullptr);
    IInArchive* reader = loader.CreateArchiveReader(SevenZip::FormatSevenZip);
    ASSERT_NE(reader, nullptr);
    reader->Release();
    // Loading again first lets go of the loaded library.
    loader.LoadDll(L"7z.dll");
  }
  EXPECT_EQ(GetModuleHandleW(L"7z.dll"), nullptr);
}

TEST_F(LoaderTest, RefusedLibrariesLeaveTheLoaderUnloaded) {
  struct Case {
    const wchar_t* name;
    const wchar_t* message;
  } cases[] = {
      {L"absent_archive_library.dll", L"LoadLibrary: GetLastError = 126"},
      {L"sevenzip_nohashers.dll", L"Loaded library is missing required GetHashers function"},
      {L"sevenzip_noexports.dll", L"Loaded library is missing required CreateObject function"},
  };
  for (const auto& c : cases) {
    SevenZipLoader loader;
    loader.LoadDll(L"7z.dll");
    EXPECT_EQ(MessageOf([&] { loader.LoadDll(c.name); }), c.message) << c.name;
    // Unloaded: the earlier library and the refused one are both gone.
    EXPECT_EQ(GetModuleHandleW(L"7z.dll"), nullptr) << c.name;
    EXPECT_EQ(GetModuleHandleW(c.name), nullptr) << c.name;
    void* object = nullptr;
    EXPECT_EQ(MessageOf([&] { loader.CreateObject(IID_IUnknown, IID_IInArchive, &object); }), L"7z.dll is not loaded");
  }
}

TEST_F(LoaderTest, CreateObjectBeforeLoadingAndForAnUnknownClass) {
  SevenZipLoader loader;
  void* object = nullptr;
  EXPECT_EQ(MessageOf([&] { loader.CreateObject(IID_IUnknown, IID_IInArchive, &object); }), L"7z.dll is not loaded");
  EXPECT_EQ(MessageOf([&] { loader.CreateArchiveReader(SevenZip::FormatSevenZip); }), L"7z.dll is not loaded");

  loader.LoadDll(L"7z.dll");
  const GUID unknownClass = {0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, 0x77, 0x00, 0x00}};
  const std::wstring message = MessageOf([&] { loader.CreateObject(unknownClass, IID_IInArchive, &object); });
  EXPECT_EQ(message.rfind(L"CreateObject: HRESULT = 0x8", 0), 0u) << message;
  EXPECT_EQ(object, nullptr);
}

// Each handler the formats select reads an archive of its kind.
TEST_F(LoaderTest, EachFormatValueReadsItsArchiveType) {
  const std::string c = DriveC();
  sevenzip_test::WriteFile(c + "/src/data.txt", "payload of the archive\n");
  struct Case {
    int format;
    const char* type;
    const char* file;
    const wchar_t* item;  // bzip2 keeps no name
  } cases[] = {
      {0, "7z", "a0.7z", L"data.txt"},   {1, "7z", "a1.7z", L"data.txt"},    {11, "7z", "a11.7z", L"data.txt"},
      {2, "zip", "a.zip", L"data.txt"},  {3, "gzip", "a.gz", L"data.txt"},   {4, "bzip2", "a.bz2", L"[Content]"},
      {6, "tar", "a.tar", L"data.txt"},
  };
  for (const auto& k : cases) {
    ASSERT_EQ(SevenZipTool(c + "/src", {"a", "-t" + std::string(k.type), c + "/" + k.file, "data.txt"}), 0) << k.type;
    SevenZipLoader loader;
    loader.LoadDll(L"7z.dll");
    const std::wstring archive = L"C:\\" + std::wstring(k.file, k.file + std::strlen(k.file));
    const std::wstring out = L"C:\\out_" + std::to_wstring(k.format) + L"_" + std::wstring(k.type, k.type + std::strlen(k.type));
    SevenZip::SevenZipExtractor extractor(loader, archive, static_cast<SevenZip::CompressionFormat>(k.format));
    EXPECT_EQ(MessageOf([&] { extractor.ExtractArchive(out, nullptr); }), L"(nothing thrown)") << k.type;
    EXPECT_EQ(sevenzip_test::ReadFile(Host(out + L"\\" + k.item)), "payload of the archive\n") << k.type;
  }
}

// The library's BSTRs and ours are one allocation: each side frees the other's.
TEST_F(LoaderTest, BstrsPassBetweenTheLibraryAndUs) {
  SevenZipLoader loader;
  loader.LoadDll(L"7z.dll");
  HMODULE module = GetModuleHandleW(L"7z.dll");
  ASSERT_NE(module, nullptr);
  using AllocFn = BSTR (*)(const OLECHAR*);
  using LenFn = UINT (*)(BSTR);
  using FreeFn = void (*)(BSTR);
  auto proc = [&](const char* name) { return reinterpret_cast<void (*)()>(GetProcAddress(module, name)); };
  auto libAlloc = reinterpret_cast<AllocFn>(proc("SysAllocString"));
  auto libLen = reinterpret_cast<LenFn>(proc("SysStringLen"));
  auto libFree = reinterpret_cast<FreeFn>(proc("SysFreeString"));
  ASSERT_TRUE(libAlloc && libLen && libFree);

  BSTR fromLibrary = libAlloc(L"7-Zip \U0001F600 中文");
  ASSERT_NE(fromLibrary, nullptr);
  EXPECT_EQ(SysStringLen(fromLibrary), std::wcslen(L"7-Zip \U0001F600 中文"));
  EXPECT_EQ(SysStringByteLen(fromLibrary), SysStringLen(fromLibrary) * sizeof(OLECHAR));
  SysFreeString(fromLibrary);

  BSTR ours = SysAllocString(L"ours");
  EXPECT_EQ(libLen(ours), 4u);
  libFree(ours);
}

}  // namespace
