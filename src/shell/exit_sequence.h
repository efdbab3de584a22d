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
// The run-event hook: at Exit the engine child is asked to quit, waited for, then terminated.
void handle_run_event(platform::App& app, const platform::RunEvent& event);

}  // namespace kivo::shell
