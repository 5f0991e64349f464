// 7-Zip's COM-style archive interfaces, declared here with the library's
// virtual-table layout: IUnknown's three slots first (no virtual destructor),
// then each interface's own methods in order. Only what we call or
// implement is declared; the ids are the library's published values.
#pragma once

#include <windows.h>

#include <cstdint>

typedef uint32_t UInt32;
typedef int32_t Int32;
typedef uint64_t UInt64;
typedef int64_t Int64;
typedef UInt32 PROPID;

namespace SevenZip {
namespace intl {

// {23170F69-40C1-278A-0000-00gg00ii0000}: group gg, interface ii.
constexpr GUID SevenZipInterfaceId(uint8_t group, uint8_t id) {
  return GUID{0x23170F69, 0x40C1, 0x278A, {0x00, 0x00, 0x00, group, 0x00, id, 0x00, 0x00}};
}

}  // namespace intl
}  // namespace SevenZip

struct IProgress : public IUnknown {
  virtual HRESULT SetTotal(UInt64 total) = 0;
  virtual HRESULT SetCompleted(const UInt64* completed) = 0;
};

struct ISequentialInStream : public IUnknown {
  virtual HRESULT Read(void* data, UInt32 size, UInt32* processed) = 0;
};

struct IInStream : public ISequentialInStream {
  virtual HRESULT Seek(Int64 offset, UInt32 origin, UInt64* newPosition) = 0;
};

struct IStreamGetSize : public IUnknown {
  virtual HRESULT GetSize(UInt64* size) = 0;
};

struct ISequentialOutStream : public IUnknown {
  virtual HRESULT Write(const void* data, UInt32 size, UInt32* processed) = 0;
};

struct IOutStream : public ISequentialOutStream {
  virtual HRESULT Seek(Int64 offset, UInt32 origin, UInt64* newPosition) = 0;
  virtual HRESULT SetSize(UInt64 newSize) = 0;
};

struct ICryptoGetTextPassword : public IUnknown {
  virtual HRESULT CryptoGetTextPassword(BSTR* password) = 0;
};

struct IArchiveOpenCallback : public IUnknown {
  virtual HRESULT SetTotal(const UInt64* files, const UInt64* bytes) = 0;
  virtual HRESULT SetCompleted(const UInt64* files, const UInt64* bytes) = 0;
};

struct IArchiveExtractCallback : public IProgress {
  virtual HRESULT GetStream(UInt32 index, ISequentialOutStream** outStream, Int32 askExtractMode) = 0;
  virtual HRESULT PrepareOperation(Int32 askExtractMode) = 0;
  virtual HRESULT SetOperationResult(Int32 opRes) = 0;
};

struct IInArchive : public IUnknown {
  virtual HRESULT Open(IInStream* stream, const UInt64* maxCheckStartPosition, IArchiveOpenCallback* openCallback) = 0;
  virtual HRESULT Close() = 0;
  virtual HRESULT GetNumberOfItems(UInt32* numItems) = 0;
  virtual HRESULT GetProperty(UInt32 index, PROPID propID, PROPVARIANT* value) = 0;
  virtual HRESULT Extract(const UInt32* indices, UInt32 numItems, Int32 testMode,
                          IArchiveExtractCallback* extractCallback) = 0;
  virtual HRESULT GetArchiveProperty(PROPID propID, PROPVARIANT* value) = 0;
  virtual HRESULT GetNumberOfProperties(UInt32* numProps) = 0;
  virtual HRESULT GetPropertyInfo(UInt32 index, BSTR* name, PROPID* propID, VARTYPE* varType) = 0;
  virtual HRESULT GetNumberOfArchiveProperties(UInt32* numProps) = 0;
  virtual HRESULT GetArchivePropertyInfo(UInt32 index, BSTR* name, PROPID* propID, VARTYPE* varType) = 0;
};

inline constexpr GUID IID_IProgress = SevenZip::intl::SevenZipInterfaceId(0x00, 0x05);
inline constexpr GUID IID_ISequentialInStream = SevenZip::intl::SevenZipInterfaceId(0x03, 0x01);
inline constexpr GUID IID_ISequentialOutStream = SevenZip::intl::SevenZipInterfaceId(0x03, 0x02);
inline constexpr GUID IID_IInStream = SevenZip::intl::SevenZipInterfaceId(0x03, 0x03);
inline constexpr GUID IID_IOutStream = SevenZip::intl::SevenZipInterfaceId(0x03, 0x04);
inline constexpr GUID IID_IStreamGetSize = SevenZip::intl::SevenZipInterfaceId(0x03, 0x06);
inline constexpr GUID IID_ICryptoGetTextPassword = SevenZip::intl::SevenZipInterfaceId(0x05, 0x10);
inline constexpr GUID IID_IArchiveOpenCallback = SevenZip::intl::SevenZipInterfaceId(0x06, 0x10);
inline constexpr GUID IID_IArchiveExtractCallback = SevenZip::intl::SevenZipInterfaceId(0x06, 0x20);
inline constexpr GUID IID_IInArchive = SevenZip::intl::SevenZipInterfaceId(0x06, 0x60);

namespace SevenZip {
namespace intl {

// Item property ids.
enum ItemProperty : PROPID {
  PropertyPath = 3,
  PropertyIsDirectory = 6,
  PropertySize = 7,
  PropertyAttributes = 9,
  PropertyModificationTime = 12
};

// Ask modes of GetStream and PrepareOperation.
enum AskMode : Int32 { AskExtract = 0, AskTest = 1, AskSkip = 2 };

// Per-item results of SetOperationResult.
enum OperationResult : Int32 {
  ResultOk = 0,
  ResultUnsupportedMethod = 1,
  ResultDataError = 2,
  ResultCrcError = 3,
  ResultUnavailable = 4,
  ResultUnexpectedEnd = 5,
  ResultDataAfterEnd = 6,
  ResultIsNotArchive = 7,
  ResultHeadersError = 8,
  ResultWrongPassword = 9
};

}  // namespace intl
}  // namespace SevenZip
