#include "shell/main_window.h"

#include <charconv>

#include "engine/engine_child.h"
#include "engine/engine_port.h"
#include "engine/engine_session.h"
#include "platform/common/elapsed.h"
#include "platform/log.h"
#include "platform/net.h"
#include "platform/test_hooks.h"
#include "platform/url.h"
#include "shell/app_state.h"
#include "shell/builtin_pages.h"
#include "shell/engine_watch.h"

namespace kivo::shell {

platform::WindowConfig main_window_config(const MainPageContext& ctx) {
  platform::WindowConfig config;
  config.label = std::string(MAIN_WINDOW_LABEL);
  config.url = std::string(SPLASH_PAGE);
  config.title = "Kivo";
  config.inner_size = MAIN_WINDOW_SIZE;
  config.min_inner_size = MAIN_WINDOW_MIN_SIZE;
  config.decorations = false;
  config.visible = false;
  config.background = WINDOW_BACKGROUND;
  config.webview_background = WINDOW_BACKGROUND;
  // The page takes dropped files and text through HTML drag and drop.
  config.native_drag_drop = false;
  // The built-in pages need no more than the page's policy allows: inline styles, no script.
  config.content_security_policy = ctx.trusted_origin.empty()
                                       ? std::string(MAIN_FRAME_POLICY)
                                       : std::string(MAIN_PAGE_POLICY) + "; " + std::string(MAIN_FRAME_POLICY);
  config.trusted_origin = ctx.trusted_origin;
  if (ctx.engine) config.trust_check = [engine = ctx.engine] { return engine->page_trusted(); };
  config.on_web_process_gone = [ctx] { on_main_web_process_gone(ctx); };
  config.on_navigation = [ctx](const std::string& url) { return on_main_navigation(ctx, url); };
  config.on_new_window = [ctx](const std::string& url) { on_main_new_window(ctx, url); };
  config.on_page_load = [ctx](platform::PageLoadEvent event, const std::string& url) {
    on_main_page_load(ctx, event, url);
  };
  return config;
}

namespace {

// The engine the shell started answers at its port and takes the shell's login; the session cookie,
// or none after a logged failure.
std::optional<std::string> check_and_sign_in(platform::App& app, const std::string& base_url, std::uint16_t port,
                                             const StartedEngine& started) {
  // Another program holding the port would otherwise get the window and its commands.
  if (!platform::loopback_port_owned_by(started.pid, port)) {
    log::error("port " + std::to_string(port) +
               " is not the engine's: another program listens there, or the engine has ended");
    return std::nullopt;
  }
  auto session = engine::sign_in_to_engine(base_url, started.credential);
  if (!session) {
    log::error("cannot sign in to the engine: " + session.error());
    return std::nullopt;
  }
  if (auto state = app.try_state<engine::EngineSession>()) {
    std::lock_guard lock(state->mu);
    state->cookie = *session;
  }
  return *session;
}

// A test build may wait for less than the full time ($KIVO_TEST_ENGINE_PORT_WAIT_MS).
std::chrono::milliseconds engine_port_wait() {
  if (const auto text = platform::test_setting("ENGINE_PORT_WAIT_MS")) {
    unsigned ms = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), ms);
    if (ec == std::errc() && end == text->data() + text->size()) return std::chrono::milliseconds(ms);
  }
  return engine::ENGINE_PORT_WAIT;
}

}  // namespace

void wait_engine_then_navigate(platform::App& app, std::string base_url, std::chrono::steady_clock::time_point t0,
                               std::uint16_t port, std::optional<StartedEngine> started) {
  const auto limit = engine_port_wait();
  // An engine that ends meanwhile has its failure page shown by its watch.
  const auto trust = app.try_state<EngineTrust>();
  bool ready = engine::wait_for_port(port, limit, [trust] { return trust && trust->ended(); });
  if (!ready && trust && trust->ended()) return;
  std::string session;
  if (!ready) {
    log::error("engine did not open port " + std::to_string(port) + " within " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + "s");
  } else if (started) {
    const auto signed_in = check_and_sign_in(app, base_url, port, *started);
    ready = signed_in.has_value();
    if (signed_in) session = *signed_in;
  }
  if (ready) {
    log::info("[startup] engine port ready in " + std::to_string(platform::elapsed_ms(t0)) +
              "ms \u2192 navigating to app");
  }
  (void)app.run_on_main_thread([&app, base_url = std::move(base_url), ready, session = std::move(session)] {
    navigate_main_after_engine_start(app, base_url, ready, session);
  });
}

void navigate_main_after_engine_start(platform::App& app, const std::string& base_url, bool ready,
                                      const std::string& session) {
  auto main = app.find_window(MAIN_WINDOW_LABEL);
  if (!main) return;
  if (const auto page = app.try_state<EnginePageState>()) {
    std::lock_guard lock(page->mu);
    if (page->failed) return;
  }
  const auto trust = app.try_state<EngineTrust>();
  // Its watch shows the failure page.
  if (trust && trust->ended()) return;
  if (!ready) return show_engine_failure_probed(app);
  const std::string& target = base_url;
  if (!platform::parse_url(target)) return;
  if (session.empty()) {
    (void)main->navigate(target);
    return;
  }
  // The page's first request already carries the session: no login screen.
  std::weak_ptr<platform::Window> weak = main;
  const platform::Cookie cookie{base_url, engine::ENGINE_SESSION_COOKIE, session};
  if (!main->set_cookie(cookie, [weak, target] {
        if (auto w = weak.lock()) (void)w->navigate(target);
      })) {
    (void)main->navigate(target);
  }
}

}  // namespace kivo::shell
