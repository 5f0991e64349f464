// Messages: per-thread queues, posting, sending, timers.
#pragma once

#include "win32_types.h"
