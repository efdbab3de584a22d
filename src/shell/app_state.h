#pragma once
// Application-wide states the shell registers and its hooks share.
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

#include "platform/app.h"

namespace kivo::shell {

// Managed state, true at every start and never stored: closing window "main" hides it to the tray.
struct CloseToTray {
  std::atomic<bool> value{true};
};

// Managed state: how window "main" stands with the engine's page.
struct EnginePageState {
  std::mutex mu;
  bool failed = false;         // the failure page shows, for the rest of the run
  std::string failure_page;    // the failure page shown
  int failure_page_loads = 0;  // how often it was loaded
  // The page's process ended this many times without a finished load of the engine's page between.
  int crashes_in_a_row = 0;
  std::chrono::steady_clock::time_point last_reload{};
};

}  // namespace kivo::shell
