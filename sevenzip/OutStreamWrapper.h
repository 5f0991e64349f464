// One item's file as the library's output stream.
#pragma once

#include <windows.h>

#include <atomic>

#include "SevenZipInterfaces.h"

namespace SevenZip {
namespace intl {

// Forwards to a Windows stream, of which it holds one reference; the file
// closes when the last reference goes. Starts with no reference.
class OutStreamWrapper : public IOutStream {
 public:
  explicit OutStreamWrapper(IStream* stream);
  OutStreamWrapper(const OutStreamWrapper&) = delete;
  OutStreamWrapper& operator=(const OutStreamWrapper&) = delete;

  STDMETHOD(QueryInterface)(REFIID iid, void** object) override;
  STDMETHOD_(ULONG, AddRef)() override;
  STDMETHOD_(ULONG, Release)() override;

  STDMETHOD(Write)(const void* data, UInt32 size, UInt32* processed) override;
  STDMETHOD(Seek)(Int64 offset, UInt32 origin, UInt64* newPosition) override;
  STDMETHOD(SetSize)(UInt64 newSize) override;

 protected:
  virtual ~OutStreamWrapper();

 private:
  std::atomic<ULONG> m_refCount{0};
  IStream* m_baseStream;
};

}  // namespace intl
}  // namespace SevenZip
