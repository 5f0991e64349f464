#pragma once
// The in-process server of CLSID_ShellLink, as CoCreateInstance reaches it.

#include "win32_types.h"

namespace win32 {

// A new shell-link object's interface `iid` in *object, or E_NOINTERFACE.
HRESULT CreateShellLink(REFIID iid, LPVOID* object);

}  // namespace win32
