#pragma once
// Closing window "main" and the end of the process: the engine is asked to quit, given a grace
// period, then terminated.
#include <chrono>

#include "platform/app.h"

namespace kivo::shell {

inline constexpr std::chrono::milliseconds ENGINE_EXIT_GRACE{8000};
inline constexpr std::chrono::milliseconds ENGINE_EXIT_POLL{100};
// How long a quit handed to the page may take, from the quit's start, before Kivo ends anyway: longer
// than the engine requests the page waits for then (the adds and deletes it sends first) may take, 30 s.
inline constexpr std::chrono::milliseconds QUIT_THROUGH_PAGE_LIMIT{40000};
// While the page has not ended Kivo, the page and the engine are asked this often whether they still
// answer, and each is given this long to: a page that does not (its process was stopped, or it is
// stuck in a script) would never end Kivo, and an engine that does not (it hangs, or was stopped)
// would never answer the page either, so Kivo ends without waiting for them; such an engine is ended
// without its shutdown request and grace.
inline constexpr std::chrono::milliseconds QUIT_ENGINE_CHECK{1000};
inline constexpr std::chrono::milliseconds QUIT_ENGINE_ANSWER_LIMIT{2000};
inline constexpr std::chrono::milliseconds QUIT_PAGE_ANSWER_LIMIT{2000};
// An engine that does not answer at exit is asked to end by signal and killed after this.
inline constexpr std::chrono::milliseconds UNANSWERING_ENGINE_GRACE{2000};

// The window-event hook: a close request hides window "main" while CloseToTray is set, else quits.
void handle_window_event(platform::App& app, platform::Window& window, platform::WindowEvent& event);
// Ends Kivo for the tray's Quit and a close request. While the page of the engine Kivo started is up,
// the page is asked to quit (the tray event "quit"), as its own Quit does, so that the torrents
// handed to it and the removals still in their undo window reach the engine before it ends; Kivo ends
// `limit` after the call in any case, as soon as the page leaves a question (the quit itself, then one
// every check) unanswered for `page_limit`, and as soon as the engine stops answering. From the call
// on, second starts are told that Kivo is closing.
void quit_through_page(platform::App& app, std::chrono::milliseconds limit = QUIT_THROUGH_PAGE_LIMIT,
                       std::chrono::milliseconds page_limit = QUIT_PAGE_ANSWER_LIMIT);
// The page's own Quit ("kivo-quit:"): Kivo ends. What the page had not acknowledged is kept for the
// next start.
void quit_from_page(platform::App& app);
// The run-event hook: at Exit the engine is stopped.
void handle_run_event(platform::App& app, const platform::RunEvent& event);
// Takes the engine child, asks it to quit, waits up to the grace period, then terminates it. An engine
// that did not answer the quit's check, or does not answer now within QUIT_ENGINE_ANSWER_LIMIT, would
// not take the request either: it gets SIGTERM and is killed after UNANSWERING_ENGINE_GRACE. Nothing
// when there is none (an external server, or already taken). Also used before an update or a change of
// the data folder restarts Kivo. From then on second starts are told that Kivo is closing, and the
// adds still queued are kept for the next start.
void stop_engine(platform::App& app);

}  // namespace kivo::shell
