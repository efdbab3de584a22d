#pragma once
// Application-wide states the shell registers and its hooks share.
#include <atomic>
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
};

// The shell's session at the engine it started (the value of its session cookie), once signed in.
struct EngineSession {
  std::mutex mu;
  std::string cookie;
};

}  // namespace kivo::shell
