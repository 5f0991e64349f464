#include <string>

#include "machine_root.h"
#include "path_map.h"
#include "shell_link_file.h"
#include "windows.h"

namespace {

class ComTest : public testsupport::MachineRootTest {
 protected:
  void SetUp() override {
    MachineRootTest::SetUp();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    MachineRootTest::TearDown();
  }
};

TEST_F(ComTest, InitialisationCountsPerThreadAndIsNeededToCreate) {
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
  CoUninitialize();
  CoUninitialize();  // back to not initialised
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &object),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);  // for TearDown
}

TEST_F(ComTest, CreateInstanceErrors) {
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(IID_IPersistFile, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersist, &object), S_OK);
  ASSERT_NE(object, nullptr);
  static_cast<IUnknown*>(object)->Release();
  const IID unknownIid = {0x12345678, 0x1, 0x2, {1, 2, 3, 4, 5, 6, 7, 8}};
  EXPECT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, unknownIid, &object), E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
}

TEST_F(ComTest, InterfacesShareOneObjectAndOneReferenceCount) {
  IShellLinkW* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  IUnknown* fromLink = nullptr;
  IUnknown* fromFile = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromLink)), S_OK);
  ASSERT_EQ(file->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&fromFile)), S_OK);
  EXPECT_EQ(fromLink, fromFile);
  EXPECT_EQ(fromFile->Release(), 3u);
  EXPECT_EQ(fromLink->Release(), 2u);
  EXPECT_EQ(link->Release(), 1u);
  EXPECT_EQ(file->Release(), 0u);  // freed; ASan would see a leak or a double free
}

TEST_F(ComTest, LinkSavedThenReadBackAndLoaded) {
  const std::wstring path = L"C:\\Users\\Public\\Desktop\\Vantorix.lnk";
  testsupport::WriteHostFile(win32::HostPath(L"C:\\Users\\Public\\Desktop\\keep"), "");
  const std::wstring description = L"加速器 100% ready\nsecond line";

  IShellLinkW* link = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&link)),
            S_OK);
  link->SetWorkingDirectory(L"C:\\Program Files (x86)\\Vantorix");
  link->SetPath(L"C:\\Program Files (x86)\\Vantorix\\launch.exe");
  link->SetDescription(description.c_str());
  link->SetArguments(L"--from \"desktop\"");
  link->SetIconLocation(L"C:\\Program Files (x86)\\Vantorix\\ravlo.ico", 2);
  IPersistFile* file = nullptr;
  ASSERT_EQ(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), S_OK);
  EXPECT_EQ(file->IsDirty(), S_OK);
  ASSERT_EQ(file->Save(path.c_str(), TRUE), S_OK);
  EXPECT_EQ(file->IsDirty(), S_FALSE);
  LPOLESTR current = nullptr;
  ASSERT_EQ(file->GetCurFile(&current), S_OK);
  EXPECT_EQ(std::wstring(current), path);
  CoTaskMemFree(current);
  file->Release();
  link->Release();

  // The file as text, and through the reader.
  const std::string text = testsupport::ReadHostFile(win32::HostPath(path));
  EXPECT_EQ(text.rfind("[ShellLink]\n", 0), 0u);
  EXPECT_NE(text.find("Target=C:\\Program Files (x86)\\Vantorix\\launch.exe\n"), std::string::npos);
  win32::ShellLinkData read;
  ASSERT_TRUE(win32::ReadShellLink(path, &read));
  EXPECT_EQ(read.target, L"C:\\Program Files (x86)\\Vantorix\\launch.exe");
  EXPECT_EQ(read.arguments, L"--from \"desktop\"");
  EXPECT_EQ(read.workingDirectory, L"C:\\Program Files (x86)\\Vantorix");
  EXPECT_EQ(read.iconLocation, L"C:\\Program Files (x86)\\Vantorix\\ravlo.ico");
  EXPECT_EQ(read.iconIndex, 2);
  EXPECT_EQ(read.description, description);

  // A second object loads it.
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                             reinterpret_cast<void**>(&file)),
            S_OK);
  ASSERT_EQ(file->Load(path.c_str(), STGM_READ), S_OK);
  ASSERT_EQ(file->QueryInterface(IID_IShellLinkW, reinterpret_cast<void**>(&link)), S_OK);
  wchar_t buffer[MAX_PATH];
  ASSERT_EQ(link->GetPath(buffer, MAX_PATH, nullptr, 0), S_OK);
  EXPECT_EQ(std::wstring(buffer), read.target);
  WIN32_FIND_DATAW found;
  ASSERT_EQ(link->GetPath(buffer, MAX_PATH, &found, 0), S_OK);  // target missing: its name only
  EXPECT_EQ(std::wstring(found.cFileName), L"launch.exe");
  EXPECT_EQ(found.nFileSizeLow, 0u);
  testsupport::WriteHostFile(win32::HostPath(read.target), "12345");
  ASSERT_EQ(link->GetPath(buffer, MAX_PATH, &found, 0), S_OK);
  EXPECT_EQ(std::wstring(found.cFileName), L"launch.exe");
  EXPECT_EQ(found.nFileSizeLow, 5u);
  EXPECT_EQ(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  ASSERT_EQ(link->GetDescription(buffer, MAX_PATH), S_OK);
  EXPECT_EQ(std::wstring(buffer), description);
  int icon = -1;
  ASSERT_EQ(link->GetIconLocation(buffer, 8, &icon), S_OK);
  EXPECT_EQ(std::wstring(buffer), L"C:\\Prog");  // cut to the buffer
  EXPECT_EQ(icon, 2);
  link->Release();
  file->Release();
}

TEST_F(ComTest, SaveAndLoadFailures) {
  IPersistFile* file = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistFile,
                             reinterpret_cast<void**>(&file)),
            S_OK);
  const struct {
    const wchar_t* path;
  } unsaveable[] = {
      {L"C:\\No Such Folder\\x.lnk"},   // missing folder
      {L"C:\\blocker\\x.lnk"},          // a file in place of the folder
      {L"Q:\\x.lnk"},                   // no such drive
      {L"C:\\"},                         // a folder
  };
  testsupport::WriteHostFile(DriveC() + "/blocker", "file");
  for (const auto& c : unsaveable) {
    SCOPED_TRACE(win32::HostPath(c.path));
    EXPECT_TRUE(FAILED(file->Save(c.path, TRUE)));
  }
  EXPECT_TRUE(FAILED(file->Save(nullptr, TRUE)));  // no current file

  // A link file that another handle holds without sharing.
  HANDLE held = CreateFileW(L"C:\\held.lnk", GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(file->Save(L"C:\\held.lnk", TRUE), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
  CloseHandle(held);
  EXPECT_EQ(file->Save(L"C:\\held.lnk", TRUE), S_OK);

  EXPECT_EQ(file->Load(L"C:\\missing.lnk", STGM_READ), STG_E_FILENOTFOUND);
  testsupport::WriteHostFile(DriveC() + "/plain.lnk", "just text\n");
  EXPECT_EQ(file->Load(L"C:\\plain.lnk", STGM_READ), E_FAIL);
  win32::ShellLinkData data;
  EXPECT_FALSE(win32::ReadShellLink(L"C:\\plain.lnk", &data));
  file->Release();
}

}  // namespace
