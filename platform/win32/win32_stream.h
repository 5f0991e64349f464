// IStream over a file and SHCreateDirectoryExW.
#pragma once

#include "win32_types.h"
