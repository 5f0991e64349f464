#include "ArchiveOpenCallback.h"

namespace SevenZip {
namespace intl {

STDMETHODIMP ArchiveOpenCallback::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IArchiveOpenCallback) {
    *object = static_cast<IArchiveOpenCallback*>(this);
  } else if (iid == IID_ICryptoGetTextPassword) {
    *object = static_cast<ICryptoGetTextPassword*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) ArchiveOpenCallback::AddRef() { return ++m_refCount; }

STDMETHODIMP_(ULONG) ArchiveOpenCallback::Release() {
  const ULONG left = --m_refCount;
  if (left == 0) delete this;
  return left;
}

STDMETHODIMP ArchiveOpenCallback::SetTotal(const UInt64*, const UInt64*) { return S_OK; }

STDMETHODIMP ArchiveOpenCallback::SetCompleted(const UInt64*, const UInt64*) { return S_OK; }

STDMETHODIMP ArchiveOpenCallback::CryptoGetTextPassword(BSTR*) { return E_ABORT; }

}  // namespace intl
}  // namespace SevenZip
