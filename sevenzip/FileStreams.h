// Files as Windows streams for the extraction.
#pragma once

#include <windows.h>

#include <string>

#include "SevenZipInterfaces.h"

namespace SevenZip {
namespace intl {

// The file opened for reading, or null (GetLastError says why).
IStream* OpenFileStream(const std::wstring& path);

// The file created for writing; an existing file is replaced by an empty one.
// Null on failure (GetLastError says why).
IStream* CreateFileStream(const std::wstring& path);

// The library's Seek on a Windows stream: the same offset and origin, the new
// position to newPosition when given, the stream's result unchanged.
HRESULT SeekStream(IStream* stream, Int64 offset, UInt32 origin, UInt64* newPosition);

}  // namespace intl
}  // namespace SevenZip
