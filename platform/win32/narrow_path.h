// Host path of a narrow (ANSI code page) Windows path, for C-library opens.
#pragma once

#include "win32_types.h"
