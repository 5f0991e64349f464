// ShellExecuteW and ShellExecuteExW.
#pragma once

#include "win32_types.h"
