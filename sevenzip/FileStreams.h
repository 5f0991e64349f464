// Files as Windows streams for the extraction.
#pragma once

#include <windows.h>

#include <string>

namespace SevenZip {
namespace intl {

// The file opened for reading, or null (GetLastError says why).
IStream* OpenFileStream(const std::wstring& path);

// The file created for writing; an existing file is replaced by an empty one.
// Null on failure (GetLastError says why).
IStream* CreateFileStream(const std::wstring& path);

}  // namespace intl
}  // namespace SevenZip
