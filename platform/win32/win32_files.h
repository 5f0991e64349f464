// Files and directories: CreateFileW, the FindFirstFileW family, attributes, times, copies and moves.
#pragma once

#include "win32_types.h"
