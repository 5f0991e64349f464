// 7-Zip's COM-style archive interfaces, declared here with the library's
// virtual-table layout: IUnknown's three slots first (no virtual destructor),
// then each interface's own methods in order. Declared as COM interfaces
// are (STDMETHOD: the COM calling convention on 32-bit Windows), with the
// SDK's own PROPID, PROPVARIANT and BSTR. Only what we call or implement is
// declared; the ids are the library's published values.
#pragma once

#include <windows.h>

#include <cstdint>

typedef uint32_t UInt32;
typedef int32_t Int32;
typedef uint64_t UInt64;
typedef int64_t Int64;

namespace SevenZip {
namespace intl {

// {23170F69-40C1-278A-0000-00gg00ii0000}: group gg, interface ii.
constexpr GUID SevenZipInterfaceId(uint8_t group, uint8_t id) {
  return GUID{0x23170F69, 0x40C1, 0x278A, {0x00, 0x00, 0x00, group, 0x00, id, 0x00, 0x00}};
}

}  // namespace intl
}  // namespace SevenZip

struct IProgress : public IUnknown {
  STDMETHOD(SetTotal)(UInt64 total) PURE;
  STDMETHOD(SetCompleted)(const UInt64* completed) PURE;
};

struct ISequentialInStream : public IUnknown {
  STDMETHOD(Read)(void* data, UInt32 size, UInt32* processed) PURE;
};

struct IInStream : public ISequentialInStream {
  STDMETHOD(Seek)(Int64 offset, UInt32 origin, UInt64* newPosition) PURE;
};

struct IStreamGetSize : public IUnknown {
  STDMETHOD(GetSize)(UInt64* size) PURE;
};

struct ISequentialOutStream : public IUnknown {
  STDMETHOD(Write)(const void* data, UInt32 size, UInt32* processed) PURE;
};

struct IOutStream : public ISequentialOutStream {
  STDMETHOD(Seek)(Int64 offset, UInt32 origin, UInt64* newPosition) PURE;
  STDMETHOD(SetSize)(UInt64 newSize) PURE;
};

struct ICryptoGetTextPassword : public IUnknown {
  STDMETHOD(CryptoGetTextPassword)(BSTR* password) PURE;
};

struct IArchiveOpenCallback : public IUnknown {
  STDMETHOD(SetTotal)(const UInt64* files, const UInt64* bytes) PURE;
  STDMETHOD(SetCompleted)(const UInt64* files, const UInt64* bytes) PURE;
};

struct IArchiveExtractCallback : public IProgress {
  STDMETHOD(GetStream)(UInt32 index, ISequentialOutStream** outStream, Int32 askExtractMode) PURE;
  STDMETHOD(PrepareOperation)(Int32 askExtractMode) PURE;
  STDMETHOD(SetOperationResult)(Int32 opRes) PURE;
};

struct IInArchive : public IUnknown {
  STDMETHOD(Open)(IInStream* stream, const UInt64* maxCheckStartPosition, IArchiveOpenCallback* openCallback) PURE;
  STDMETHOD(Close)() PURE;
  STDMETHOD(GetNumberOfItems)(UInt32* numItems) PURE;
  STDMETHOD(GetProperty)(UInt32 index, PROPID propID, PROPVARIANT* value) PURE;
  STDMETHOD(Extract)(const UInt32* indices, UInt32 numItems, Int32 testMode,
                     IArchiveExtractCallback* extractCallback) PURE;
  STDMETHOD(GetArchiveProperty)(PROPID propID, PROPVARIANT* value) PURE;
  STDMETHOD(GetNumberOfProperties)(UInt32* numProps) PURE;
  STDMETHOD(GetPropertyInfo)(UInt32 index, BSTR* name, PROPID* propID, VARTYPE* varType) PURE;
  STDMETHOD(GetNumberOfArchiveProperties)(UInt32* numProps) PURE;
  STDMETHOD(GetArchivePropertyInfo)(UInt32 index, BSTR* name, PROPID* propID, VARTYPE* varType) PURE;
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
