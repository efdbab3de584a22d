#include "shell/exit_sequence.h"

#include <algorithm>

#include "engine/engine_child.h"
#include "engine/engine_port.h"
#include "platform/global_scripts.h"
#include "platform/log.h"
#include "engine/data_location.h"
#include "shell/app_state.h"
#include "shell/engine_watch.h"
#include "shell/kept_adds.h"
#include "shell/main_page.h"
#include "shell/pending_adds.h"
#include "shell/tray_menu.h"

namespace kivo::shell {

void handle_window_event(platform::App& app, platform::Window& window, platform::WindowEvent& event) {
  if (event.kind() != platform::WindowEventKind::CloseRequested) return;
  // The window stays either way: a closed window would take the page with it, and the last one
  // the application with it, before the page has sent what must reach the engine first.
  event.prevent_close();
  const auto flag = app.try_state<CloseToTray>();
  if (!flag || flag->value.load()) {
    (void)window.hide();
    return;
  }
  quit_through_page(app);
}

namespace {

// The engine's page is up, and its engine is Kivo's own and still runs, whose pages may send commands.
bool engine_page_up(platform::App& app) {
  const auto engine = app.try_state<kivo::engine::EngineChild>();
  const auto adds = app.try_state<PendingAdds>();
  if (!engine || !adds) return false;
  {
    std::lock_guard lock(engine->mu);
    if (!engine->child || engine->child->try_wait()) return false;
  }
  std::lock_guard lock(adds->mutex);
  return adds->ui_ready;
}

}  // namespace

namespace {

// Main thread, every QUIT_ENGINE_CHECK while the page has not ended Kivo: Kivo ends at the deadline,
// or once the engine gives no answer; the engine is asked on the async runtime.
void check_quit(platform::App& app, std::chrono::steady_clock::time_point deadline) {
  const auto engine = app.try_state<kivo::engine::EngineChild>();
  if (!engine || std::chrono::steady_clock::now() >= deadline) return app.exit_app(0);
  const auto answers = engine->answers ? engine->answers : engine::engine_answers;
  app.spawn_async_task([&app, answers, deadline] {
    const bool answered = answers(QUIT_ENGINE_ANSWER_LIMIT);
    const auto next = [&app, answered, deadline] {
      if (!answered) {
        log::warn("the engine does not answer: Kivo ends without waiting for its page");
        return app.exit_app(0);
      }
      if (!app.run_on_main_thread_after(QUIT_ENGINE_CHECK, [&app, deadline] { check_quit(app, deadline); })) app.exit_app(0);
    };
    if (!app.run_on_main_thread(next)) app.exit_app(0);
  });
}

}  // namespace

void quit_through_page(platform::App& app, std::chrono::milliseconds limit) {
  // Nothing handed over from now on would reach the engine.
  app.refuse_handovers(platform::HandoverRefusal::Closing);
  auto main = app.find_window(MAIN_WINDOW_LABEL);
  if (!main || !engine_page_up(app)) return app.exit_app(0);
  // A page that has not begun to listen yet (it is still starting) is not waited for.
  const auto asked = main->eval_checked(
      platform::ipc_dispatch_script(TRAY_EVENT, std::string(TRAY_ITEM_QUIT)), [&app, limit](std::optional<std::string> got) {
        if (!got || *got == "0" || *got == "false" || *got == "null") return app.exit_app(0);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        if (!app.run_on_main_thread_after(std::min(QUIT_ENGINE_CHECK, limit), [&app, deadline] { check_quit(app, deadline); }))
          app.exit_app(0);
      });
  if (!asked) app.exit_app(0);
}

void quit_from_page(platform::App& app) { app.exit_app(0); }

void handle_run_event(platform::App& app, const platform::RunEvent& event) {
  if (event.kind == platform::RunEventKind::Exit) engine::stop_engine(app);
}

void end_run(platform::App& app) {
  // Without a data root of the user's no engine ran, and nothing is kept where others could read it.
  if (const auto root = engine::default_data_root()) keep_pending_adds(app, *root);
  if (const auto trust = app.try_state<EngineTrust>()) (void)trust->end();
}

}  // namespace kivo::shell
