// BSTR, VARIANT, PROPVARIANT and _com_error.
#pragma once

#include "win32_types.h"
