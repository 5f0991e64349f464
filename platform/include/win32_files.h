// Files and directories: CreateFileW, the FindFirstFileW family, attributes, times, copies and moves.
#pragma once

#include "win32_types.h"

// ---- Clock and FILETIME (100 ns units since 1601-01-01 UTC) ----

void GetSystemTime(SYSTEMTIME* systemTime);  // now, UTC
void GetLocalTime(SYSTEMTIME* systemTime);   // now, local time (TZ of the process)
void GetSystemTimeAsFileTime(FILETIME* fileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// ---- Access, share modes, dispositions, attributes ----

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u
#define DELETE 0x00010000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
// Archives made on Unix: the file mode sits in the high 16 bits.
#define FILE_ATTRIBUTE_UNIX_EXTENSION 0x00008000u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu

#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

// ---- Handles on files ----
// Share modes are honoured between the handles of this process: an open
// whose access another handle's share mode forbids (or whose share mode
// forbids another handle's access) fails with ERROR_SHARING_VIOLATION, as
// does opening a running executable for writing. A directory opens only
// with FILE_FLAG_BACKUP_SEMANTICS. CloseHandle closes a file handle.

HANDLE CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPointer, DWORD moveMethod);
DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* fileSize);
BOOL SetEndOfFile(HANDLE file);
BOOL FlushFileBuffers(HANDLE file);
// Null times stay as they are; the creation time is not kept here.
BOOL SetFileTime(HANDLE file, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime);
BOOL GetFileTime(HANDLE file, FILETIME* creationTime, FILETIME* lastAccessTime, FILETIME* lastWriteTime);

// ---- Directory searches ----
// "*" and "?" wildcards ("*.*" matches every name, also names without a
// dot; case is ignored in wildcard matches). Entries come sorted by name,
// "." and ".." first for a folder other than a drive root. A pattern without
// wildcards finds that one entry; a drive root such as C:\ or any path that
// ends with a backslash finds nothing (ERROR_FILE_NOT_FOUND).

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;
typedef WIN32_FIND_DATAW* PWIN32_FIND_DATAW;

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData);
BOOL FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findData);
BOOL FindClose(HANDLE findFile);

// ---- Names in the file system ----
// Read-only is the absence of write permission in the file's mode;
// hidden, system and archive are accepted and not kept.

BOOL CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryW(LPCWSTR pathName);
BOOL DeleteFileW(LPCWSTR fileName);
BOOL CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists);
// MoveFileW replaces nothing and may copy across file systems.
BOOL MoveFileW(LPCWSTR existingFileName, LPCWSTR newFileName);
BOOL MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);
DWORD GetFileAttributesW(LPCWSTR fileName);
// With FILE_ATTRIBUTE_UNIX_EXTENSION the high 16 bits are applied as the file's mode.
BOOL SetFileAttributesW(LPCWSTR fileName, DWORD fileAttributes);

// ---- Places ----

// C:\Users\User\AppData\Local\Temp\ (created). Returns the length without
// the terminator, or the size needed (with it) when the buffer is too small.
DWORD GetTempPathW(DWORD bufferLength, LPWSTR buffer);
// Null module: the running program's Windows path (Z:\... for a program in
// the host's tree). Too small a buffer gets the truncated path and its size,
// with ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
// Free bytes of the drive that holds the directory: machine.json "diskFree"
// for the drive letter when listed, else the host file system's figures.
BOOL GetDiskFreeSpaceExW(LPCWSTR directoryName, PULARGE_INTEGER freeBytesAvailableToCaller,
                         PULARGE_INTEGER totalNumberOfBytes, PULARGE_INTEGER totalNumberOfFreeBytes);
DWORD GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
// The full path of a file name, computed from its text alone (nothing need
// exist): absolute, "/" as "\", "." and ".." resolved, trailing dots and
// blanks trimmed; a last name that is a reserved device name (CON, AUX,
// COM1, LPT1 ..., with or without an extension) gives "\\.\NAME". A path in the
// extended-length form is returned as it is. Returns the length without the terminator,
// or the size needed (with it) when the buffer is too small; 0 for an
// empty name (ERROR_INVALID_NAME). *filePart, when asked for, points at the
// last name in the buffer (null when the path ends in "\").
DWORD GetFullPathNameW(LPCWSTR fileName, DWORD bufferLength, LPWSTR buffer, LPWSTR* filePart);
BOOL SetCurrentDirectoryW(LPCWSTR pathName);
