// IStream over a file and SHCreateDirectoryExW.
//
// The stream writes straight through to the file (no buffering of its own),
// so data reaches the file with every Write. It does not take part in the
// share modes of CreateFileW handles.
#pragma once

#include "win32_com.h"
#include "win32_oleaut.h"
#include "win32_types.h"
#include "win32_unknown.h"

// Access, sharing and creation flags of a stream.
#define STGM_DIRECT 0x00000000u
#define STGM_READ 0x00000000
#define STGM_WRITE 0x00000001
#define STGM_READWRITE 0x00000002
#define STGM_SHARE_EXCLUSIVE 0x00000010u
#define STGM_SHARE_DENY_WRITE 0x00000020u
#define STGM_SHARE_DENY_READ 0x00000030u
#define STGM_SHARE_DENY_NONE 0x00000040u
#define STGM_FAILIFTHERE 0x00000000u
#define STGM_CREATE 0x00001000u
#define STGM_TRANSACTED 0x00010000u
#define STGM_CONVERT 0x00020000u
#define STGM_DELETEONRELEASE 0x04000000u

// Seek origins.
#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2

// Stat flags and storage types.
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1
#define STGTY_STORAGE 1
#define STGTY_STREAM 2

// Stream results.
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001u)
#define STG_E_FILENOTFOUND ((HRESULT)0x80030002u)
#define STG_E_ACCESSDENIED ((HRESULT)0x80030005u)
#define STG_E_INVALIDPOINTER ((HRESULT)0x80030009u)
#define STG_E_MEDIUMFULL ((HRESULT)0x80030070u)
#define STG_E_INVALIDFLAG ((HRESULT)0x800300FFu)

struct STATSTG {
  LPOLESTR pwcsName;  // the path as opened (CoTaskMemFree it); null with STATFLAG_NONAME
  DWORD type;
  ULARGE_INTEGER cbSize;
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
};

struct ISequentialStream : public IUnknown {
  // S_OK when all size bytes were read, S_FALSE when fewer (end of file).
  virtual HRESULT Read(void* data, ULONG size, ULONG* read) = 0;
  virtual HRESULT Write(const void* data, ULONG size, ULONG* written) = 0;
};

struct IStream : public ISequentialStream {
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER newSize) = 0;
  virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read, ULARGE_INTEGER* written) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER size, DWORD lockType) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
  virtual HRESULT Clone(IStream** copy) = 0;
};
typedef IStream* LPSTREAM;

extern const IID IID_ISequentialStream;
extern const IID IID_IStream;

// Opens (or, by mode and create flag, creates) a file as a stream.
//   STGM_CREATE           create, or replace an existing file by an empty one
//   create flag, no STGM_CREATE   create a new file; fails when it exists
//   neither               open an existing file
// On failure *stream is null, the result is the HRESULT of the Windows error
// and GetLastError gives the error. A template stream is not supported.
HRESULT SHCreateStreamOnFileEx(LPCWSTR file, DWORD mode, DWORD attributes, BOOL create, IStream* templateStream,
                               IStream** stream);

// Creates a directory and every missing parent. The path must be absolute.
// Returns ERROR_SUCCESS, ERROR_ALREADY_EXISTS (the directory exists),
// ERROR_FILE_EXISTS (a file is in the way), ERROR_BAD_PATHNAME (relative or
// empty path) or the Windows error of the failed step; GetLastError agrees.
int SHCreateDirectoryExW(HWND window, LPCWSTR path, const SECURITY_ATTRIBUTES* security);
