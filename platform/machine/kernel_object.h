// Kernel handles: every HANDLE the layer gives out (files, searches,
// processes, snapshots, mutexes, ...) names a KernelObject in one
// process-wide table. CloseHandle and FindClose drop the table's reference;
// an object lives while a handle or a caller still holds it.
#pragma once

#include <memory>

#include "win32_types.h"

namespace win32 {

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Waitable objects answer WaitForSingleObject: true when signalled.
  // timeoutMs is INFINITE for no limit. The default object is never signalled.
  virtual bool Wait(DWORD timeoutMs);
};

// Registers an object and gives its new handle (never null, never
// INVALID_HANDLE_VALUE).
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);

// The object behind a handle, or null for an unknown or closed handle.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// Removes a handle from the table; false when it was not there.
bool ReleaseHandle(HANDLE handle);

}  // namespace win32
