// Windows: handles, properties, show state, Z order, geometry.
#pragma once

#include "win32_types.h"
