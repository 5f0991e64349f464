// Libraries: LoadLibraryW, GetProcAddress, FreeLibrary, GetModuleHandleW.
#pragma once

#include "win32_types.h"
