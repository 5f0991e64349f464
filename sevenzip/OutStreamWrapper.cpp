#include "OutStreamWrapper.h"

#include "FileStreams.h"

namespace SevenZip {
namespace intl {

OutStreamWrapper::OutStreamWrapper(IStream* stream) : m_baseStream(stream) { m_baseStream->AddRef(); }

OutStreamWrapper::~OutStreamWrapper() { m_baseStream->Release(); }

STDMETHODIMP OutStreamWrapper::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_ISequentialOutStream || iid == IID_IOutStream) {
    *object = static_cast<IOutStream*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) OutStreamWrapper::AddRef() { return ++m_refCount; }

STDMETHODIMP_(ULONG) OutStreamWrapper::Release() {
  const ULONG left = --m_refCount;
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP OutStreamWrapper::Write(const void* data, UInt32 size, UInt32* processed) {
  ULONG written = 0;
  const HRESULT hr = m_baseStream->Write(data, size, &written);
  if (processed != nullptr) *processed = written;
  return hr;
}

STDMETHODIMP OutStreamWrapper::Seek(Int64 offset, UInt32 origin, UInt64* newPosition) {
  return SeekStream(m_baseStream, offset, origin, newPosition);
}

STDMETHODIMP OutStreamWrapper::SetSize(UInt64 newSize) {
  ULARGE_INTEGER size;
  size.QuadPart = newSize;
  return m_baseStream->SetSize(size);
}

}  // namespace intl
}  // namespace SevenZip
