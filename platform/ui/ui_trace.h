// The framework's own diagnostics (a missing skin archive, layout, image or
// control ...): printf-style, UTF-8 arguments, one line each through
// OutputDebugStringW, which the platform writes to <root>/debug.log.
#pragma once

namespace DuiLib {

void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace DuiLib
