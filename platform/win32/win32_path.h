// Path text helpers of the shell (Path*W).
#pragma once

#include "win32_types.h"
