#include "InStreamWrapper.h"

#include "FileStreams.h"

namespace SevenZip {
namespace intl {

InStreamWrapper::InStreamWrapper(IStream* stream) : m_baseStream(stream) { m_baseStream->AddRef(); }

InStreamWrapper::~InStreamWrapper() { m_baseStream->Release(); }

STDMETHODIMP InStreamWrapper::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_ISequentialInStream || iid == IID_IInStream) {
    *object = static_cast<IInStream*>(this);
  } else if (iid == IID_IStreamGetSize) {
    *object = static_cast<IStreamGetSize*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) InStreamWrapper::AddRef() { return ++m_refCount; }

STDMETHODIMP_(ULONG) InStreamWrapper::Release() {
  const ULONG left = --m_refCount;
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP InStreamWrapper::Read(void* data, UInt32 size, UInt32* processed) {
  ULONG read = 0;
  const HRESULT hr = m_baseStream->Read(data, size, &read);
  if (processed != nullptr) *processed = read;
  return FAILED(hr) ? hr : S_OK;
}

STDMETHODIMP InStreamWrapper::Seek(Int64 offset, UInt32 origin, UInt64* newPosition) {
  return SeekStream(m_baseStream, offset, origin, newPosition);
}

STDMETHODIMP InStreamWrapper::GetSize(UInt64* size) {
  STATSTG stat;
  const HRESULT hr = m_baseStream->Stat(&stat, STATFLAG_NONAME);
  if (SUCCEEDED(hr) && size != nullptr) *size = stat.cbSize.QuadPart;
  return hr;
}

}  // namespace intl
}  // namespace SevenZip
