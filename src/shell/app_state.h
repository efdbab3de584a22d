#pragma once
// Application-wide states the shell registers and its hooks share.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/app.h"
#include "platform/process.h"

namespace kivo::shell {

// Managed state, true at every start and never stored: closing window "main" hides it to the tray.
struct CloseToTray {
  std::atomic<bool> value{true};
};

// The engine process started by setup; empty with an external server or once the exit took it.
struct EngineChild {
  std::mutex mu;
  std::optional<platform::Process> child;
  // Whether the engine answers a request within the limit; none: it is asked at its Web UI.
  std::function<bool(std::chrono::milliseconds)> answers;
  // Set once the engine gave no answer to a quit's check: it is not waited for at exit.
  std::atomic<bool> unanswered{false};
};

// Managed state: how window "main" stands with the engine's page.
struct EnginePageState {
  std::mutex mu;
  bool failed = false;       // the failure page shows, for the rest of the run
  std::string failure_page;  // the failure page shown
  int failure_page_loads = 0;  // how often it was loaded
  // The page's process ended this many times without a finished load of the engine's page between.
  int crashes_in_a_row = 0;
  std::chrono::steady_clock::time_point last_reload{};
};

// The shell's session at the engine it started (the value of its session cookie), once signed in.
struct EngineSession {
  std::mutex mu;
  std::string cookie;
};

}  // namespace kivo::shell
