#include "SevenZipLoader.h"

#include "SevenZipException.h"

namespace SevenZip {

const wchar_t* const SevenZipDllName = L"7z.dll";

namespace {

// GetProcAddress gives a generic function pointer; the library's exports
// have the signatures above.
template <class Func>
Func EntryPoint(FARPROC proc) {
  return reinterpret_cast<Func>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace

namespace intl {

// {23170F69-40C1-278A-1000-000110xx0000}
GUID HandlerClassId(CompressionFormat format) {
  uint8_t id;
  switch (format) {
    case FormatZip: id = 0x01; break;
    case FormatGZip: id = 0xEF; break;
    case FormatBZip2: id = 0x02; break;
    case FormatRar: id = 0x03; break;
    case FormatTar: id = 0xEE; break;
    case FormatIso: id = 0xE7; break;
    case FormatCab: id = 0x08; break;
    case FormatLzma: id = 0x0A; break;
    case FormatLzma86: id = 0x0B; break;
    default: id = 0x07; break;  // 7z
  }
  return GUID{0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, id, 0x00, 0x00}};
}

}  // namespace intl

SevenZipLoader::~SevenZipLoader() { UnloadDll(); }

void SevenZipLoader::LoadDll(const std::wstring& name) {
  UnloadDll();

  m_module = LoadLibraryW(name.c_str());
  if (m_module == nullptr) throw SevenZipException(GetLastErrorMessage(L"LoadLibrary", GetLastError()));

  m_createObject = EntryPoint<CreateObjectFunc>(GetProcAddress(m_module, "CreateObject"));
  if (m_createObject == nullptr) {
    UnloadDll();
    throw SevenZipException(L"Loaded library is missing required CreateObject function");
  }

  m_getHashers = EntryPoint<GetHashersFunc>(GetProcAddress(m_module, "GetHashers"));
  if (m_getHashers == nullptr) {
    UnloadDll();
    throw SevenZipException(L"Loaded library is missing required GetHashers function");
  }
}

void SevenZipLoader::UnloadDll() {
  if (m_module == nullptr) return;
  FreeLibrary(m_module);
  m_module = nullptr;
  m_createObject = nullptr;
  m_getHashers = nullptr;
}

void SevenZipLoader::CreateObject(const GUID& classId, const GUID& interfaceId, void** object) {
  if (m_createObject == nullptr) throw SevenZipException(std::wstring(SevenZipDllName) + L" is not loaded");
  const HRESULT hr = m_createObject(&classId, &interfaceId, object);
  if (FAILED(hr)) throw SevenZipException(HResultMessage(L"CreateObject", hr));
}

IInArchive* SevenZipLoader::CreateArchiveReader(CompressionFormat format) {
  const GUID classId = intl::HandlerClassId(format);
  IInArchive* reader = nullptr;
  try {
    CreateObject(classId, IID_IInArchive, reinterpret_cast<void**>(&reader));
  } catch (...) {
    if (reader != nullptr) reader->Release();
    throw;
  }
  // A success without an object would leave the caller nothing to call.
  if (reader == nullptr) throw SevenZipException(HResultMessage(L"CreateObject", E_NOINTERFACE));
  return reader;
}

}  // namespace SevenZip
