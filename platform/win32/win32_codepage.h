// Code pages: MultiByteToWideChar, WideCharToMultiByte.
#pragma once

#include "win32_types.h"
