// Binds 7-Zip's archive library, loaded at run time by file name.
#pragma once

#include <windows.h>

#include <string>

#include "CompressionFormat.h"
#include "SevenZipInterfaces.h"

namespace SevenZip {

// The library's file name; the "not loaded" message names it.
extern const wchar_t* const SevenZipDllName;

// The library's exported entry points (exported as STDAPI: WINAPI).
typedef HRESULT(WINAPI* CreateObjectFunc)(const GUID* classId, const GUID* interfaceId, void** object);
typedef HRESULT(WINAPI* GetHashersFunc)(void** hashers);

// Owned by its caller for one extraction. Unloaded (no module) or loaded
// (module and both entry points bound); destroying it unloads.
class SevenZipLoader {
 public:
  SevenZipLoader() = default;
  ~SevenZipLoader();
  SevenZipLoader(const SevenZipLoader&) = delete;
  SevenZipLoader& operator=(const SevenZipLoader&) = delete;

  // Unloads, then loads the library by name through the system's search
  // order and binds "CreateObject" and "GetHashers". Throws SevenZipException
  // and stays unloaded on failure.
  void LoadDll(const std::wstring& name);
  void UnloadDll();

  // The library's CreateObject; throws when not loaded or on a negative result.
  void CreateObject(const GUID& classId, const GUID& interfaceId, void** object);

  // A new archive reader for the format (one reference, the caller's).
  IInArchive* CreateArchiveReader(CompressionFormat format);

 private:
  HMODULE m_module = nullptr;
  CreateObjectFunc m_createObject = nullptr;
  GetHashersFunc m_getHashers = nullptr;  // must be present; never called
};

namespace intl {

// The library's handler class id for a format.
GUID HandlerClassId(CompressionFormat format);

}  // namespace intl
}  // namespace SevenZip
