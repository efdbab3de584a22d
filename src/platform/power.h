#pragma once
// The computer's power state. Both requests return at once and wait on nothing; whether the system
// carries them out is not reported (a system that does not answer within a few seconds is given up).
#include <chrono>
#include <string>

namespace kivo::platform {

class Power {
 public:
  virtual ~Power() = default;
  // Powers the computer off after `delay`, telling the users `message` (Linux: logind's scheduled
  // shutdown with its wall message).
  virtual void schedule_shutdown(const std::string& message, std::chrono::seconds delay) = 0;
  // Suspends the computer to memory.
  virtual void suspend() = 0;
};

}  // namespace kivo::platform
