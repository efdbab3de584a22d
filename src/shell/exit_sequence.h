#pragma once
// Closing window "main" and the end of the process: the engine is asked to quit, given a grace
// period, then terminated.
#include <chrono>

#include "platform/app.h"

namespace kivo::shell {

inline constexpr std::chrono::milliseconds ENGINE_EXIT_GRACE{8000};
inline constexpr std::chrono::milliseconds ENGINE_EXIT_POLL{100};

// The window-event hook: a close request hides window "main" while CloseToTray is set, else exits.
void handle_window_event(platform::Window& window, platform::WindowEvent& event);
// The run-event hook: at Exit the engine is stopped.
void handle_run_event(platform::App& app, const platform::RunEvent& event);
// Takes the engine child, asks it to quit, waits up to the grace period, then terminates it; nothing
// when there is none (an external server, or already taken). Also used before an update restarts Kivo.
void stop_engine(platform::App& app);

}  // namespace kivo::shell
