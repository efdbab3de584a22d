#include "shell/exit_sequence.h"

#include <thread>

#include "engine/engine_port.h"
#include "platform/log.h"
#include "shell/app_state.h"
#include "shell/pending_adds.h"
#include "shell/tray_menu.h"

namespace kivo::shell {

void handle_window_event(platform::App& app, platform::Window& window, platform::WindowEvent& event) {
  if (event.kind() != platform::WindowEventKind::CloseRequested) return;
  const auto flag = app.try_state<CloseToTray>();
  if (!flag || flag->value.load()) {
    event.prevent_close();
    (void)window.hide();
    return;
  }
  quit_through_page(app);
}

namespace {

// The engine's page has loaded, and its engine is Kivo's own, whose pages may send commands.
bool engine_page_up(platform::App& app) {
  const auto engine = app.try_state<EngineChild>();
  const auto adds = app.try_state<PendingAdds>();
  if (!engine || !adds) return false;
  {
    std::lock_guard lock(engine->mu);
    if (!engine->child) return false;
  }
  std::lock_guard lock(adds->mutex);
  return adds->ui_ready;
}

}  // namespace

void quit_through_page(platform::App& app, std::chrono::milliseconds limit) {
  if (!engine_page_up(app) || !app.emit_to_pages(TRAY_EVENT, std::string(TRAY_ITEM_QUIT))) {
    app.exit_app(0);
    return;
  }
  app.spawn_async_task([&app, limit] {
    std::this_thread::sleep_for(limit);
    app.exit_app(0);
  });
}

void handle_run_event(platform::App& app, const platform::RunEvent& event) {
  if (event.kind == platform::RunEventKind::Exit) stop_engine(app);
}

void stop_engine(platform::App& app) {
  const auto state = app.try_state<EngineChild>();
  if (!state) return;
  std::lock_guard lock(state->mu);
  if (!state->child) return;
  platform::Process child = std::move(*state->child);
  state->child.reset();

  std::string session;
  if (const auto signed_in = app.try_state<EngineSession>()) {
    std::lock_guard session_lock(signed_in->mu);
    session = signed_in->cookie;
  }
  engine::request_engine_shutdown(session);
  const auto deadline = std::chrono::steady_clock::now() + ENGINE_EXIT_GRACE;
  while (!child.try_wait()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      (void)child.terminate();
      (void)child.wait();
      break;
    }
    std::this_thread::sleep_for(ENGINE_EXIT_POLL);
  }
}

}  // namespace kivo::shell
