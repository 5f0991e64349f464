// Network adapters and connectivity.
#pragma once

#include "win32_types.h"
