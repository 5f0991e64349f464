// Shell folders: SHGetFolderPathW and the CSIDL numbers.
#pragma once

#include "win32_types.h"
