// The archive file as the library's input stream.
#pragma once

#include <windows.h>

#include <atomic>

#include "SevenZipInterfaces.h"

namespace SevenZip {
namespace intl {

// Forwards to a Windows stream, of which it holds one reference. Starts with
// no reference; the creator adds the first.
class InStreamWrapper : public IInStream, public IStreamGetSize {
 public:
  explicit InStreamWrapper(IStream* stream);
  InStreamWrapper(const InStreamWrapper&) = delete;
  InStreamWrapper& operator=(const InStreamWrapper&) = delete;

  STDMETHOD(QueryInterface)(REFIID iid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;

  // The stream's S_FALSE at the end of the file becomes S_OK.
  STDMETHOD(Read)(void* data, UInt32 size, UInt32* processed) override;
  STDMETHOD(Seek)(Int64 offset, UInt32 origin, UInt64* newPosition) override;
  STDMETHOD(GetSize)(UInt64* size) override;

 protected:
  virtual ~InStreamWrapper();

 private:
  std::atomic<ULONG> m_refCount{0};
  IStream* m_baseStream;
};

}  // namespace intl
}  // namespace SevenZip
