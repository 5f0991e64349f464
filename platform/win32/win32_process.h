// Processes: snapshots, OpenProcess, TerminateProcess.
#pragma once

#include "win32_types.h"
