// The C runtime's wide-path file functions (stdio.h on Windows).
#pragma once

#include <cstdio>

#include "win32_types.h"

// fopen of a Windows path; mode as fopen's ("rb", "ab+" ...). NULL with errno
// set when the path cannot be mapped (ENOENT), when a write would go to a
// read-only file (EACCES), or when the open fails. The stream is not
// inherited by child processes.
FILE* _wfopen(const wchar_t* path, const wchar_t* mode);
