// Host path of a narrow (ANSI code page) Windows path, for C-library opens:
//   FILE* f = fopen(HostPathA(path).c_str(), "rb");
#pragma once

#include <string>

#include "win32_types.h"

// The host path behind a Windows path in the machine's ANSI code page;
// empty when the path cannot be mapped (no such drive, UNC, empty text).
std::string HostPathA(const std::string& ansiPath);
