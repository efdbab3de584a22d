#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/data_location.h"
#include "platform/log.h"
#include "platform/common/elapsed.h"
#include "platform/common/text.h"
#include "shell/allow_list.h"
#include "shell/main_page.h"
#include "shell/pending_adds.h"
#include "shell/plugin_files.h"
#include "shell/reply_script.h"

namespace kivo::shell {

std::string injected_globals_script(std::string_view version, bool portable, std::string_view data_dir,
                                    std::string_view plugins_json, std::string_view refused_json) {
  std::string s = "window.__KIVO_VERSION__=" + quote_debug(version);
  s += ";window.__KIVO_PORTABLE__=";
  s += portable ? "true" : "false";
  s += ";window.__KIVO_DATADIR__=" + quote_debug(data_dir);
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
  if (event != platform::PageLoadEvent::Finished || !is_engine_origin(url, ctx.base_url)) return;
  platform::App& app = *ctx.app;
  if (!ctx.ui_loaded_once->exchange(true)) {
    log::info("[startup] app UI loaded in " + std::to_string(platform::elapsed_ms(ctx.t0)) + "ms (cold start total)");
  }
  if (auto pending = app.try_state<PendingAdds>()) {
    std::lock_guard lock(pending->mutex);
    pending->ui_ready = true;
  }
  if (app.find_window(MAIN_WINDOW_LABEL)) {
    const std::string version = platform::version_to_string(app.context().package.version);
    const std::string plugins = bundled_plugin_paths_json(app);
    const engine::DataLocation location = engine::data_location();
    (void)reply_to_main(app, injected_globals_script(version, engine::is_portable(), location.data_dir.string(), plugins,
                                                     refused_folder_json(location.refused)));
  }
  flush_pending_adds(app);
}

}  // namespace kivo::shell
