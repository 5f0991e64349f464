// COM start-up, CoCreateInstance and the shell link.
#pragma once

#include "win32_types.h"
