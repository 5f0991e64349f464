// Our Win32 subset. The core code includes this (or one of the Windows
// header names that forward here) exactly as it would on Windows.
#pragma once

#include "win32_types.h"
#include "win32_error.h"
#include "win32_kernel.h"
#include "win32_unknown.h"
#include "win32_codepage.h"
#include "win32_files.h"
#include "win32_path.h"
#include "narrow_path.h"
#include "win32_registry.h"
#include "win32_library.h"
#include "win32_shell_folders.h"
#include "win32_process.h"
#include "win32_network.h"
#include "win32_com.h"
#include "win32_oleaut.h"
#include "win32_stream.h"
#include "win32_window.h"
#include "win32_message.h"
#include "win32_mutex.h"
#include "win32_shell_execute.h"
