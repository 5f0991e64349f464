// Libraries: LoadLibraryW, GetProcAddress, FreeLibrary, GetModuleHandleW.
//
// A module is a host shared library opened with dlopen(RTLD_NOW | RTLD_LOCAL).
// A bare name ("7z.dll") is searched for in the program's own directory, then
// in the machine's system directory C:\Windows\System32; a name without an
// extension gets ".dll". A name with a directory part is a Windows path of
// the machine. System modules that every Windows has ("kernel32.dll",
// "advapi32.dll") are built in: their handles are pseudo-modules whose
// GetProcAddress answers with the layer's own functions.
//
// Errors (GetLastError): ERROR_MOD_NOT_FOUND when no file is found,
// ERROR_BAD_EXE_FORMAT when the file is not a loadable library,
// ERROR_PROC_NOT_FOUND for a missing export.
#pragma once

#include "win32_types.h"

#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100u
#define LOAD_LIBRARY_SEARCH_APPLICATION_DIR 0x00000200u
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800u
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000u

HMODULE LoadLibraryW(LPCWSTR fileName);
// hFile must be null; the search flags above are accepted, others fail with
// ERROR_INVALID_PARAMETER.
HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
BOOL FreeLibrary(HMODULE module);
// An export by name; an ordinal (a "name" below 0x10000) is not supported.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// A module already loaded by this process, without a new reference. Null
// gives the program itself.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
