#include "shell/main_window.h"

#include "engine/engine_port.h"
#include "platform/log.h"
#include "platform/portable/elapsed.h"
#include "shell/builtin_pages.h"
#include "shell/url.h"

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
  config.content_security_policy = MAIN_FRAME_POLICY;
  config.on_navigation = [ctx](const std::string& url) { return on_main_navigation(ctx, url); };
  config.on_page_load = [ctx](platform::PageLoadEvent event, const std::string& url) {
    on_main_page_load(ctx, event, url);
  };
  return config;
}

void wait_engine_then_navigate(platform::App& app, std::string base_url,
                               std::chrono::steady_clock::time_point t0, std::uint16_t port) {
  const bool ready = engine::wait_for_port(port, engine::ENGINE_PORT_WAIT);
  if (!ready) {
    log::error("engine did not open port " + std::to_string(port) + " within 30s");
  } else {
    log::info("[startup] engine port ready in " + std::to_string(platform::elapsed_ms(t0)) +
              "ms \u2192 navigating to app");
  }
  (void)app.run_on_main_thread([&app, base_url = std::move(base_url), ready] {
    navigate_main_after_engine_start(app, base_url, ready);
  });
}

void navigate_main_after_engine_start(platform::App& app, const std::string& base_url, bool ready) {
  auto main = app.find_window(MAIN_WINDOW_LABEL);
  if (!main) return;
  const std::string target = ready ? base_url : std::string(ENGINE_FAILURE_PAGE);
  if (!parse_absolute_url(target)) return;
  (void)main->navigate(target);
}

}  // namespace kivo::shell
