#pragma once
// Closing window "main" and the end of the process: the page is asked to quit, then the engine is
// stopped (engine/engine_child.h).
#include <chrono>

#include "engine/engine_child.h"
#include "platform/app.h"

namespace kivo::shell {

// How long a quit handed to the page may take, from the quit's start, before Kivo ends anyway: longer
// than the engine requests the page waits for then (the adds and deletes it sends first) may take, 30 s.
inline constexpr std::chrono::milliseconds QUIT_THROUGH_PAGE_LIMIT{40000};
// While the page has not ended Kivo, the page and the engine are asked this often whether they still
// answer, and each is given this long to: a page that does not (its process was stopped, or it is
// stuck in a script) would never end Kivo, and an engine that does not (it hangs, or was stopped)
// would never answer the page either, so Kivo ends without waiting for them; such an engine is ended
// without its shutdown request and grace.
inline constexpr std::chrono::milliseconds QUIT_ENGINE_CHECK{1000};
inline constexpr std::chrono::milliseconds QUIT_ENGINE_ANSWER_LIMIT = engine::ENGINE_ANSWER_LIMIT;
inline constexpr std::chrono::milliseconds QUIT_PAGE_ANSWER_LIMIT{2000};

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

// How long the end of a run waits for an add still being written.
inline constexpr std::chrono::milliseconds END_RUN_STORE_LIMIT{2000};
// What ends with this run before the engine (its BeforeEngineStop): the engine's watch. The adds
// still queued are in their store already, for the next start.
void end_run(platform::App& app);

}  // namespace kivo::shell
