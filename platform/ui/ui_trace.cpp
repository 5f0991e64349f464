/*
 * Formats a printf-style message in two passes, measuring first and then writing into a buffer of
 * that size. It then sends the message to OutputDebugStringW as UTF-16.
 */
#include "ui_trace.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "host_text.h"
#include "windows.h"

namespace DuiLib {

void DebugTrace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  // A format error drops the message.
  if (length < 0) {
    va_end(args);
    return;
  }
  std::vector<char> text(static_cast<size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  va_end(args);
  OutputDebugStringW(win32::WideFromHostUtf8(text.data()).c_str());
}

}  // namespace DuiLib
