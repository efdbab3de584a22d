#pragma once
// Time spent, on the steady clock.
#include <chrono>

namespace kivo::platform {

// Whole milliseconds from `start` until now.
inline long long elapsed_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace kivo::platform
