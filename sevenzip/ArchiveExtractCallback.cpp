#include "ArchiveExtractCallback.h"

#include <comdef.h>

#include <cstring>
#include <new>

#include "ArchivePaths.h"
#include "FileStreams.h"
#include "FolderChain.h"
#include "OutStreamWrapper.h"

namespace SevenZip {
namespace intl {

const wchar_t* const EmptyFileAlias = L"[Content]";

namespace {

// One property value of an item, emptied again when it goes: plain scalars
// by resetting the type, everything else (a BSTR) through VariantClear.
class PropertyValue {
 public:
  PropertyValue(IInArchive* archive, UInt32 index, PROPID id) {
    std::memset(&m_value, 0, sizeof m_value);
    const HRESULT hr = archive->GetProperty(index, id, &m_value);
    if (hr != S_OK) _com_issue_error(hr);
  }
  ~PropertyValue() {
    switch (m_value.vt) {
      case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
      case VT_DATE: case VT_ERROR: case VT_BOOL: case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4:
      case VT_I8: case VT_UI8: case VT_INT: case VT_UINT: case VT_FILETIME:
        m_value.vt = VT_EMPTY;
        break;
      default:
        VariantClear(reinterpret_cast<VARIANTARG*>(&m_value));
        break;
    }
  }
  PropertyValue(const PropertyValue&) = delete;
  PropertyValue& operator=(const PropertyValue&) = delete;

  const PROPVARIANT& Value() const { return m_value; }
  [[noreturn]] void Unexpected() const { _com_issue_error(E_FAIL); }

 private:
  PROPVARIANT m_value;
};

}  // namespace

ArchiveExtractCallback::ArchiveExtractCallback(IInArchive* archiveHandler, const std::wstring& directory,
                                               ISevenZipExtractProgressCallBack* callback)
    : m_archiveHandler(archiveHandler), m_directory(directory), m_callback(callback) {
  m_archiveHandler->AddRef();
}

ArchiveExtractCallback::~ArchiveExtractCallback() { m_archiveHandler->Release(); }

STDMETHODIMP ArchiveExtractCallback::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IArchiveExtractCallback) {
    *object = static_cast<IArchiveExtractCallback*>(this);
  } else if (iid == IID_ICryptoGetTextPassword) {
    *object = static_cast<ICryptoGetTextPassword*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) ArchiveExtractCallback::AddRef() { return ++m_refCount; }

STDMETHODIMP_(ULONG) ArchiveExtractCallback::Release() {
  const ULONG left = --m_refCount;
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP ArchiveExtractCallback::SetTotal(UInt64 size) {
  if (m_callback != nullptr) m_callback->OnExtractProgress(true, size);
  return S_OK;
}

STDMETHODIMP ArchiveExtractCallback::SetCompleted(const UInt64* completeValue) {
  if (m_callback != nullptr && completeValue != nullptr) m_callback->OnExtractProgress(false, *completeValue);
  return S_OK;
}

STDMETHODIMP ArchiveExtractCallback::GetStream(UInt32 index, ISequentialOutStream** outStream, Int32 askExtractMode) {
  if (outStream == nullptr) return E_POINTER;
  *outStream = nullptr;
  try {
    GetPropertyFilePath(index);
    if (askExtractMode != AskExtract) return S_OK;

    // Nothing is ever written outside the destination directory, and every
    // name is one that Windows can name again.
    const std::wstring archiveName = m_relPath;
    if (!TrimItemPath(&m_relPath) || !IsPathInsideDestination(m_relPath)) {
      m_absPath.clear();
      return RecordRefusal(archiveName, HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME));
    }

    GetPropertyAttributes(index);
    GetPropertyIsDir(index);
    GetPropertyModifyTime(index);
    GetPropertySize(index);

    // The destination may be an extended-length path, which Windows takes
    // verbatim: the item's part is joined with "\" and already resolved.
    m_absPath = CombinePath(m_directory, ResolveItemPath(m_relPath));
    if (m_isDir) {
      CreateFolderChain(m_absPath);  // a failure shows at the first file below it
      return S_OK;
    }
    const HRESULT hr = OpenItemStream(outStream);
    return FAILED(hr) ? RecordRefusal(m_relPath, hr) : hr;
  } catch (const _com_error& error) {
    return error.Error();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT ArchiveExtractCallback::OpenItemStream(ISequentialOutStream** outStream) {
  CreateFolderChain(GetDirectoryPart(m_absPath));  // a failure shows when the file is created

  IStream* fileStream = CreateFileStream(m_absPath);
  if (fileStream == nullptr) {
    m_absPath.clear();
    return HRESULT_FROM_WIN32(GetLastError());
  }
  OutStreamWrapper* wrapper = new (std::nothrow) OutStreamWrapper(fileStream);
  fileStream->Release();  // the wrapper holds its own reference
  if (wrapper == nullptr) return E_OUTOFMEMORY;
  wrapper->AddRef();  // the library's reference
  *outStream = wrapper;
  return S_OK;
}

STDMETHODIMP ArchiveExtractCallback::PrepareOperation(Int32) { return S_OK; }

STDMETHODIMP ArchiveExtractCallback::SetOperationResult(Int32 operationResult) {
  try {
    RecordResult(operationResult);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  if (m_absPath.empty()) return S_OK;
  ApplyTimeAndAttributes();
  return S_OK;
}

STDMETHODIMP ArchiveExtractCallback::CryptoGetTextPassword(BSTR*) { return E_ABORT; }

bool ArchiveExtractCallback::FirstFailedItem(std::wstring* path, Int32* result, unsigned* count) const {
  std::lock_guard<std::mutex> lock(m_failureLock);
  if (m_failedCount == 0) return false;
  if (path) *path = m_firstFailedPath;
  if (result) *result = m_firstFailedResult;
  if (count) *count = m_failedCount;
  return true;
}

bool ArchiveExtractCallback::FirstRefusedItem(std::wstring* path) const {
  std::lock_guard<std::mutex> lock(m_failureLock);
  if (!m_hasRefusal) return false;
  if (path) *path = m_refusedPath;
  return true;
}

HRESULT ArchiveExtractCallback::RecordRefusal(const std::wstring& path, HRESULT result) {
  std::lock_guard<std::mutex> lock(m_failureLock);
  if (!m_hasRefusal) {
    m_hasRefusal = true;
    m_refusedPath = path;
  }
  return result;
}

void ArchiveExtractCallback::RecordResult(Int32 operationResult) {
  if (operationResult == ResultOk) return;
  std::lock_guard<std::mutex> lock(m_failureLock);
  if (m_failedCount++ == 0) {
    m_firstFailedPath = m_relPath;
    m_firstFailedResult = operationResult;
  }
}

void ArchiveExtractCallback::ApplyTimeAndAttributes() {
  if (m_hasModifiedTime) {
    // A directory does not open this way, so directories keep their times.
    HANDLE file = CreateFileW(m_absPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      SetFileTime(file, nullptr, nullptr, &m_modifiedTime);
      CloseHandle(file);
    }
  }
  if (m_hasAttrib) SetFileAttributesW(m_absPath.c_str(), m_attrib);
}

void ArchiveExtractCallback::GetPropertyFilePath(UInt32 index) {
  PropertyValue prop(m_archiveHandler, index, PropertyPath);
  const PROPVARIANT& v = prop.Value();
  if (v.vt == VT_EMPTY) {
    m_relPath = EmptyFileAlias;
  } else if (v.vt == VT_BSTR) {
    m_relPath.assign(v.bstrVal, SysStringLen(v.bstrVal));
  } else {
    prop.Unexpected();
  }
}

void ArchiveExtractCallback::GetPropertyAttributes(UInt32 index) {
  PropertyValue prop(m_archiveHandler, index, PropertyAttributes);
  const PROPVARIANT& v = prop.Value();
  if (v.vt == VT_EMPTY) {
    m_attrib = 0;
    m_hasAttrib = false;
  } else if (v.vt == VT_UI4) {
    m_attrib = v.ulVal;
    m_hasAttrib = true;
  } else {
    prop.Unexpected();
  }
}

void ArchiveExtractCallback::GetPropertyIsDir(UInt32 index) {
  PropertyValue prop(m_archiveHandler, index, PropertyIsDirectory);
  const PROPVARIANT& v = prop.Value();
  if (v.vt == VT_EMPTY) {
    m_isDir = false;
  } else if (v.vt == VT_BOOL) {
    m_isDir = v.boolVal != VARIANT_FALSE;
  } else {
    prop.Unexpected();
  }
}

void ArchiveExtractCallback::GetPropertyModifyTime(UInt32 index) {
  PropertyValue prop(m_archiveHandler, index, PropertyModificationTime);
  const PROPVARIANT& v = prop.Value();
  if (v.vt == VT_EMPTY) {
    m_hasModifiedTime = false;
  } else if (v.vt == VT_FILETIME) {
    m_modifiedTime = v.filetime;
    m_hasModifiedTime = true;
  } else {
    prop.Unexpected();
  }
}

void ArchiveExtractCallback::GetPropertySize(UInt32 index) {
  PropertyValue prop(m_archiveHandler, index, PropertySize);
  const PROPVARIANT& v = prop.Value();
  switch (v.vt) {
    case VT_EMPTY: m_hasNewFileSize = false; return;
    case VT_UI1: m_newFileSize = v.bVal; break;
    case VT_UI2: m_newFileSize = v.uiVal; break;
    case VT_UI4: m_newFileSize = v.ulVal; break;
    case VT_UI8: m_newFileSize = v.uhVal.QuadPart; break;
    default: prop.Unexpected();
  }
  m_hasNewFileSize = true;
}

}  // namespace intl
}  // namespace SevenZip
