#pragma once
// Closing window "main" and the end of the process: the engine is asked to quit, given a grace
// period, then terminated.
#include <chrono>

#include "platform/app.h"

namespace kivo::shell {

inline constexpr std::chrono::milliseconds ENGINE_EXIT_GRACE{8000};
inline constexpr std::chrono::milliseconds ENGINE_EXIT_POLL{100};
// How long a quit handed to the page may take before Kivo ends anyway.
inline constexpr std::chrono::milliseconds QUIT_THROUGH_PAGE_LIMIT{5000};

// The window-event hook: a close request hides window "main" while CloseToTray is set, else quits.
void handle_window_event(platform::App& app, platform::Window& window, platform::WindowEvent& event);
// Ends Kivo for the tray's Quit and a close request. While the page of the engine Kivo started is up,
// the page is asked to quit (the tray event "quit"), as its own Quit does, so that the removals still
// in their undo window reach the engine before it ends; Kivo ends after `limit` in any case.
void quit_through_page(platform::App& app, std::chrono::milliseconds limit = QUIT_THROUGH_PAGE_LIMIT);
// The run-event hook: at Exit the engine is stopped.
void handle_run_event(platform::App& app, const platform::RunEvent& event);
// Takes the engine child, asks it to quit, waits up to the grace period, then terminates it; nothing
// when there is none (an external server, or already taken). Also used before an update restarts Kivo.
void stop_engine(platform::App& app);

}  // namespace kivo::shell
