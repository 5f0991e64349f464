// OutputDebugStringW: the debugger's channel. No debugger listens here; each
// string becomes one UTF-8 line of <root>/debug.log, "[<process id>] <text>",
// so that the platform's own diagnostics (the window framework's) have a
// place of their own, apart from the programs' logs.
#pragma once

#include "win32_types.h"

void OutputDebugStringW(LPCWSTR text);
