#pragma once
// Window "main" and the hooks that serve its pages: the navigation hook performs the page's
// commands and applies the allow-list; the page-load hook injects the page globals and hands over
// the pending adds once an engine page has loaded.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "engine/data_location.h"
#include "manifest/app_manifest.h"
#include "platform/app.h"
#include "shell/app_state.h"
#include "shell/engine_watch.h"

namespace kivo::shell {

using manifest::MAIN_WINDOW_LABEL;

inline constexpr std::chrono::milliseconds RELOAD_SPACING{3000};

// What the hooks of window "main" share, fixed when the window is built.
struct MainPageContext {
  platform::App* app = nullptr;
  std::string base_url;  // the engine's web interface
  // The engine Kivo started (its base URL): only its pages may send commands. Empty with an external
  // server, whose pages are ordinary web pages.
  std::string trusted_origin;
  // That engine, watched; set together with `trusted_origin`.
  std::shared_ptr<EngineTrust> engine;
  // Managed too, for the engine's watch and the start's navigation.
  std::shared_ptr<EnginePageState> page = std::make_shared<EnginePageState>();
  std::shared_ptr<std::atomic<bool>> ui_loaded_once = std::make_shared<std::atomic<bool>>(false);
  std::chrono::steady_clock::time_point t0;  // just before the engine was started
  std::chrono::milliseconds reload_spacing = RELOAD_SPACING;
};

// Returns true to let the navigation proceed. Every command is cancelled.
bool on_main_navigation(const MainPageContext& ctx, const std::string& url);
// A page of the window asks for a new window: web pages open in the browser; never a command.
void on_main_new_window(const MainPageContext& ctx, const std::string& url);
void on_main_page_load(const MainPageContext& ctx, platform::PageLoadEvent event, const std::string& url);
// The page's process ended: the engine's page is loaded again (at most once per `reload_spacing`),
// and after CRASHES_BEFORE_FAILURE ends in a row without a finished load the failure page shows.
void on_main_web_process_gone(const MainPageContext& ctx);

inline constexpr int CRASHES_BEFORE_FAILURE = 3;

// "window.__KIVO_VERSION__=...;window.__KIVO_PORTABLE__=...;window.__KIVO_DATADIR__=...;
// window.__KIVO_PLUGINS__=...;window.__KIVO_DATADIR_REFUSED__=...;"
std::string injected_globals_script(std::string_view version, bool portable, std::string_view data_dir,
                                    std::string_view plugins_json, std::string_view refused_json);
// The folder passed over for Kivo's data, for the settings' data-folder card: {"folder", "reason"}, or null.
std::string refused_folder_json(const std::optional<engine::RefusedFolder>& refused);

}  // namespace kivo::shell
