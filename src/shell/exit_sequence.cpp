#include "shell/exit_sequence.h"

#include <thread>

#include "engine/engine_port.h"
#include "platform/log.h"
#include "shell/app_state.h"

namespace kivo::shell {

void handle_window_event(platform::Window& window, platform::WindowEvent& event) {
  if (event.kind() != platform::WindowEventKind::CloseRequested) return;
  platform::App* app = app_handle();
  const auto flag = app ? app->try_state<CloseToTray>() : nullptr;
  if (!flag || flag->value.load()) {
    event.prevent_close();
    (void)window.hide();
    return;
  }
  if (app) app->exit_app(0);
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
