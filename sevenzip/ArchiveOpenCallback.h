// Asked by the library while it opens an archive.
#pragma once

#include <windows.h>

#include <atomic>

#include "SevenZipInterfaces.h"

namespace SevenZip {
namespace intl {

// Ignores the opening progress and refuses every password request, so
// archives with encrypted headers are refused. Starts with no reference.
class ArchiveOpenCallback : public IArchiveOpenCallback, public ICryptoGetTextPassword {
 public:
  ArchiveOpenCallback() = default;
  ArchiveOpenCallback(const ArchiveOpenCallback&) = delete;
  ArchiveOpenCallback& operator=(const ArchiveOpenCallback&) = delete;

  STDMETHOD(QueryInterface)(REFIID iid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;

  STDMETHOD(SetTotal)(const UInt64* files, const UInt64* bytes) override;
  STDMETHOD(SetCompleted)(const UInt64* files, const UInt64* bytes) override;
  STDMETHOD(CryptoGetTextPassword)(BSTR* password) override;

 protected:
  virtual ~ArchiveOpenCallback() = default;

 private:
  std::atomic<ULONG> m_refCount{0};
};

}  // namespace intl
}  // namespace SevenZip
