// Mutexes. A named mutex is machine-wide: lock files under <root>/mutex/,
// so a second process (or a second create in this one) gets the same mutex
// and ERROR_ALREADY_EXISTS. The name exists while any process holds a
// handle; closing the last handle (or the process ending) lets it go.
// Ownership (WaitForSingleObject / ReleaseMutex) is recursive per thread
// and also holds between processes.
#pragma once

#include "win32_types.h"

#define MUTEX_ALL_ACCESS 0x1F0001u
#define SYNCHRONIZE 0x00100000u
#define MUTEX_MODIFY_STATE 0x0001u

// Creates (or, for a name already in use, opens: GetLastError() is then
// ERROR_ALREADY_EXISTS and initialOwner is ignored) a mutex.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
// Opens an existing named mutex; NULL with ERROR_FILE_NOT_FOUND when none.
HANDLE OpenMutexW(DWORD access, BOOL inheritHandle, LPCWSTR name);
// Gives up one level of ownership; FALSE with ERROR_NOT_OWNER when the
// calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);
