#pragma once
// The engine Kivo started, as managed state, and its end: asked to quit, given a grace period, then
// terminated.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "platform/app.h"
#include "platform/process.h"

namespace kivo::engine {

inline constexpr std::chrono::milliseconds ENGINE_EXIT_GRACE{8000};
inline constexpr std::chrono::milliseconds ENGINE_EXIT_POLL{100};
// How long the engine is given to answer a request when it is asked whether it still does.
inline constexpr std::chrono::milliseconds ENGINE_ANSWER_LIMIT{2000};
// An engine that does not answer at exit gets SIGTERM and is killed after this.
inline constexpr std::chrono::milliseconds UNANSWERING_ENGINE_GRACE{2000};

// The engine process started by setup; empty with an external server or once the exit took it.
struct EngineChild {
  std::mutex mu;
  std::optional<platform::Process> child;
  // Whether the engine answers a request within the limit; none: it is asked at its Web UI.
  std::function<bool(std::chrono::milliseconds)> answers;
  // Set once the engine gave no answer to a quit's check: it is not sent the shutdown request.
  std::atomic<bool> unanswered{false};
};

// The shell's session at the engine it started (the value of its session cookie), once signed in.
struct EngineSession {
  std::mutex mu;
  std::string cookie;
};

// Managed state: what ends with this run before the engine is stopped, set by the shell.
struct BeforeEngineStop {
  std::function<void(platform::App&)> run;
};

// Refuses the hand-overs from then on (second starts are told that Kivo is closing), runs
// BeforeEngineStop, then takes the engine child, asks it to quit, waits up to the grace period and
// terminates it; nothing more when there is none (an external server, or already taken). An engine
// that gave no answer to the quit's check, or gives none now within ENGINE_ANSWER_LIMIT, would not
// take the request either: it gets SIGTERM (a slow one may still save its state) and is killed after
// UNANSWERING_ENGINE_GRACE. Used at exit and before an update or a change of the data folder
// restarts Kivo.
void stop_engine(platform::App& app);

}  // namespace kivo::engine
