#include "FileStreams.h"

#include <shlwapi.h>

namespace SevenZip {
namespace intl {

namespace {

IStream* StreamOnFile(const std::wstring& path, DWORD mode, BOOL create) {
  IStream* stream = nullptr;
  const HRESULT hr = SHCreateStreamOnFileEx(path.c_str(), mode, FILE_ATTRIBUTE_NORMAL, create, nullptr, &stream);
  if (FAILED(hr)) {
    if (stream != nullptr) stream->Release();
    return nullptr;
  }
  return stream;
}

}  // namespace

IStream* OpenFileStream(const std::wstring& path) { return StreamOnFile(path, STGM_READ, FALSE); }

IStream* CreateFileStream(const std::wstring& path) { return StreamOnFile(path, STGM_CREATE | STGM_WRITE, TRUE); }

HRESULT SeekStream(IStream* stream, Int64 offset, UInt32 origin, UInt64* newPosition) {
  LARGE_INTEGER move;
  move.QuadPart = offset;
  ULARGE_INTEGER position;
  position.QuadPart = 0;
  const HRESULT hr = stream->Seek(move, origin, &position);
  if (newPosition != nullptr) *newPosition = position.QuadPart;
  return hr;
}

}  // namespace intl
}  // namespace SevenZip
