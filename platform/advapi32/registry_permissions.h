// Key permissions of the emulated machine. On Windows a key's security
// descriptor decides which access rights an open may ask for; here each key
// carries the mask of rights it grants (all, unless limited). Tests and
// tools use this to set up a machine; the programs never call it.
#pragma once

#include <string>

#include "win32_registry.h"

namespace win32 {

// Limits the rights that `subKey` below `root` grants. An open or create
// asking for a right outside `allowed` fails with ERROR_ACCESS_DENIED;
// writing values, creating sub-keys and deleting the key need
// KEY_SET_VALUE, KEY_CREATE_SUB_KEY and DELETE among them. 0xFFFFFFFF grants
// everything again. `view` is KEY_WOW64_32KEY, KEY_WOW64_64KEY or 0 (the
// 32-bit view). Returns a Win32 error number.
LSTATUS SetRegistryKeyAccess(HKEY root, const std::wstring& subKey, REGSAM view, ACCESS_MASK allowed);

}  // namespace win32
