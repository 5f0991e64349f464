// Waiting for something the tests cannot be told about (a window on the X
// server, a repaint, a file another process writes): asked again and again.
#pragma once

#include <functional>

namespace e2e {

// Asks `ready` every 50 ms until it says true or timeoutMs has passed.
bool WaitUntil(const std::function<bool()>& ready, int timeoutMs);

}  // namespace e2e
