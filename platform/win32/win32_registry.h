// The registry: keys, values, views.
#pragma once

#include "win32_types.h"
