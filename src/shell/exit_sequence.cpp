#include "shell/exit_sequence.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "engine/data_location.h"
#include "engine/engine_child.h"
#include "engine/engine_port.h"
#include "platform/global_scripts.h"
#include "platform/log.h"
#include "shell/app_state.h"
#include "shell/engine_watch.h"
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
  return adds->queue.ui_ready;
}

// What a quit through the page waits for; main thread only.
struct QuitWait {
  std::chrono::steady_clock::time_point deadline;
  // When the question the page has not answered yet was asked; none while it has answered them all.
  std::optional<std::chrono::steady_clock::time_point> page_asked;
  std::chrono::milliseconds page_limit;
  bool over = false;
};

void end_quit(platform::App& app, QuitWait& wait) {
  wait.over = true;
  app.exit_app(0);
}

// Main thread, every QUIT_ENGINE_CHECK while the page has not ended Kivo: Kivo ends at the deadline,
// once the page has left a question unanswered for its limit, or once the engine gives
// no answer; the engine is asked on the async runtime.
void check_quit(platform::App& app, const std::shared_ptr<QuitWait>& wait) {
  if (wait->over) return;
  const auto now = std::chrono::steady_clock::now();
  const auto engine = app.try_state<kivo::engine::EngineChild>();
  if (!engine || now >= wait->deadline) return end_quit(app, *wait);
  if (wait->page_asked && now - *wait->page_asked >= wait->page_limit) {
    log::warn("the page does not answer: Kivo ends without waiting for it");
    return end_quit(app, *wait);
  }
  if (!wait->page_asked) {
    auto main = app.find_window(MAIN_WINDOW_LABEL);
    if (!main) return end_quit(app, *wait);
    wait->page_asked = now;
    const auto asked = main->eval_checked("1", [wait, now](std::optional<std::string>) {
      if (wait->page_asked == now) wait->page_asked.reset();
    });
    if (!asked) return end_quit(app, *wait);
  }
  const auto answers = engine->answers ? engine->answers : engine::engine_answers;
  app.spawn_async_task([&app, answers, wait, engine] {
    const bool answered = answers(QUIT_ENGINE_ANSWER_LIMIT);
    if (!answered) engine->unanswered = true;
    const auto next = [&app, answered, wait] {
      if (wait->over) return;
      if (!answered) {
        log::warn("the engine does not answer: Kivo ends without waiting for its page");
        return end_quit(app, *wait);
      }
      if (!app.run_on_main_thread_after(QUIT_ENGINE_CHECK, [&app, wait] { check_quit(app, wait); }))
        end_quit(app, *wait);
    };
    if (!app.run_on_main_thread(next)) app.exit_app(0);
  });
}

}  // namespace

void quit_through_page(platform::App& app, std::chrono::milliseconds limit, std::chrono::milliseconds page_limit) {
  // Nothing handed over from now on would reach the engine.
  app.refuse_handovers(platform::HandoverRefusal::Closing);
  auto main = app.find_window(MAIN_WINDOW_LABEL);
  if (!main || !engine_page_up(app)) return app.exit_app(0);
  // The quit's time runs from now, whether or not the page ever answers.
  const auto now = std::chrono::steady_clock::now();
  auto wait = std::make_shared<QuitWait>(QuitWait{now + limit, now, page_limit, false});
  // A page that has not begun to listen yet (it is still starting) is not waited for.
  const auto asked = main->eval_checked(platform::ipc_dispatch_script(TRAY_EVENT, std::string(TRAY_ITEM_QUIT)),
                                        [&app, wait](std::optional<std::string> got) {
                                          if (wait->over) return;
                                          if (!got || *got == "0" || *got == "false" || *got == "null")
                                            return end_quit(app, *wait);
                                          wait->page_asked.reset();
                                        });
  if (!asked) return app.exit_app(0);
  if (!app.run_on_main_thread_after(std::min(QUIT_ENGINE_CHECK, limit), [&app, wait] { check_quit(app, wait); }))
    app.exit_app(0);
}

void quit_from_page(platform::App& app) { app.exit_app(0); }

void handle_run_event(platform::App& app, const platform::RunEvent& event) {
  if (event.kind == platform::RunEventKind::Exit) engine::stop_engine(app);
}

void end_run(platform::App& app) {
  // The store's work under way is let finish, so the next start finds what it was writing.
  if (const auto adds = app.try_state<PendingAdds>(); adds && adds->store)
    (void)adds->store->wait_idle(END_RUN_STORE_LIMIT);
  if (const auto trust = app.try_state<EngineTrust>()) (void)trust->end();
}

}  // namespace kivo::shell
