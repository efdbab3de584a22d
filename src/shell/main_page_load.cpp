#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/reply_script.h"
#include "engine/data_location.h"
#include "platform/common/elapsed.h"
#include "platform/common/text.h"
#include "platform/log.h"
#include "shell/allow_list.h"
#include "shell/builtin_pages.h"
#include "shell/engine_watch.h"
#include "shell/main_page.h"
#include "shell/pending_adds.h"
#include "shell/plugin_files.h"

namespace kivo::shell {

std::string injected_globals_script(std::string_view version, bool portable, std::string_view data_dir,
                                    std::string_view plugins_json, std::string_view refused_json) {
  std::string s = "window.__KIVO_VERSION__=" + bridge::quote_debug(version);
  s += ";window.__KIVO_PORTABLE__=";
  s += portable ? "true" : "false";
  s += ";window.__KIVO_DATADIR__=" + bridge::quote_debug(data_dir);
  s += ";window.__KIVO_PLUGINS__=";
  s += plugins_json;
  s += ";window.__KIVO_DATADIR_REFUSED__=";
  s += refused_json;
  s += ";";
  return s;
}

std::string refused_folder_json(const std::optional<engine::RefusedFolder>& refused) {
  if (!refused) return "null";
  const nlohmann::json j = {{"folder", platform::lossy_utf8(refused->folder.string())}, {"reason", refused->reason}};
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void on_main_page_load(const MainPageContext& ctx, platform::PageLoadEvent event, const std::string& url) {
  platform::App& app = *ctx.app;
  // Whatever the page was, it goes: records wait for the next engine page.
  if (event == platform::PageLoadEvent::Started) {
    mark_page_gone(app);
    return;
  }
  {
    std::unique_lock lock(ctx.page->mu);
    if (ctx.page->failed) {
      lock.unlock();
      return failure_page_again(app, *ctx.page, url);
    }
  }
  if (!is_engine_origin(url, ctx.base_url)) return;
  // A load whose check failed, or an engine that ended meanwhile (its watch shows the failure page).
  if (ctx.engine && !ctx.engine->page_trusted()) return;
  {
    std::lock_guard lock(ctx.page->mu);
    ctx.page->crashes_in_a_row = 0;
  }
  if (!ctx.ui_loaded_once->exchange(true)) {
    log::info("[startup] app UI loaded in " + std::to_string(platform::elapsed_ms(ctx.t0)) + "ms (cold start total)");
  }
  if (auto pending = app.try_state<PendingAdds>()) {
    std::lock_guard lock(pending->mutex);
    pending->queue.ui_ready = true;
  }
  if (app.find_window(MAIN_WINDOW_LABEL)) {
    const std::string version = platform::version_to_string(app.context().package.version);
    const std::string plugins = bundled_plugin_paths_json(app);
    const engine::DataLocation location = engine::data_location();
    (void)bridge::reply_to_main(
        app, injected_globals_script(version, engine::is_portable(),
                                     location.data_dir.value_or(std::filesystem::path()).string(), plugins,
                                     refused_folder_json(location.refused)));
  }
  flush_pending_adds(app);
}

}  // namespace kivo::shell

namespace kivo::shell {

namespace {

// How long the next load after an end of the page's process waits: none for the first, so the page
// comes back at once, then reload_spacing after the one before. A web process that dies while it is
// being started takes the whole program down with it (the web view ends in an error), so its
// processes are never started again and again at once.
std::chrono::milliseconds next_reload_wait(const MainPageContext& ctx) {
  const auto now = std::chrono::steady_clock::now();
  const auto next = std::max(now, ctx.page->last_reload + ctx.reload_spacing);
  ctx.page->last_reload = next;
  return std::chrono::ceil<std::chrono::milliseconds>(next - now);
}

}  // namespace

void on_main_web_process_gone(const MainPageContext& ctx) {
  platform::App& app = *ctx.app;
  mark_page_gone(app);
  auto main = app.find_window(MAIN_WINDOW_LABEL);
  if (!main) return;
  std::chrono::milliseconds wait{};
  bool give_up = false;
  std::string failure_page;
  {
    std::lock_guard lock(ctx.page->mu);
    if (ctx.page->failed) {
      failure_page = ctx.page->failure_page;
      wait = next_reload_wait(ctx);
    }
  }
  // The failure page is drawn again; an engine that ended has its watch show it.
  if (!failure_page.empty()) {
    const auto redraw = [&app, failure_page] {
      if (auto w = app.find_window(MAIN_WINDOW_LABEL)) (void)w->navigate(failure_page);
    };
    if (wait.count() <= 0) return redraw();
    (void)app.run_on_main_thread_after(wait, redraw);
    return;
  }
  {
    std::lock_guard lock(ctx.page->mu);
    if (ctx.engine && ctx.engine->ended()) return;
    give_up = ++ctx.page->crashes_in_a_row >= CRASHES_BEFORE_FAILURE;
    if (!give_up) wait = next_reload_wait(ctx);
  }
  if (give_up) {
    log::error("the window's page stopped " + std::to_string(CRASHES_BEFORE_FAILURE) + " times in a row");
    show_engine_failure(app, EngineFailureCause::PageCrashed);
    return;
  }
  // Before the engine's first page the splash page comes back; the engine's wait goes on meanwhile.
  const std::string again = ctx.ui_loaded_once->load() ? ctx.base_url : std::string(SPLASH_PAGE);
  log::warn(ctx.ui_loaded_once->load() ? "loading the engine's page again" : "loading the splash page again");
  const auto reload = [&app, page = ctx.page, again] {
    {
      std::lock_guard lock(page->mu);
      if (page->failed) return;
    }
    if (auto w = app.find_window(MAIN_WINDOW_LABEL)) (void)w->navigate(again);
  };
  if (wait.count() <= 0) return reload();
  (void)app.run_on_main_thread_after(wait, reload);
}

}  // namespace kivo::shell
