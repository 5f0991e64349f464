/*
 * Polls a condition every 50 ms until it holds or the deadline passes. `ready` is asked at least
 * once, even with timeoutMs 0.
 */
#include "wait_until.h"

#include <chrono>
#include <thread>

namespace e2e {

bool WaitUntil(const std::function<bool()>& ready, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace e2e
