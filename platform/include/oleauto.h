// Windows header name; everything lives in windows.h here.
#pragma once

#include "windows.h"
