/*
 * Runs the page's commands and judges the navigations of window "main". on_main_navigation parses
 * each URL as a bridge command first: a command runs through perform_navigation_command only when
 * the window's current page is from the trusted origin and the started engine, if any, trusts its
 * page, and the command's own navigation is cancelled either way. Any other URL gets the
 * allow-list's verdict, and an allowed load at the engine's address must still pass the started
 * engine's check. Some commands answer the page with a reply script, and the rest act through the
 * shell's helpers.
 */
#include "shell/main_page.h"

#include <nlohmann/json.hpp>

#include "arguments/add_arguments.h"
#include "bridge/bridge_protocol.h"
#include "bridge/navigation_command.h"
#include "bridge/reply_script.h"
#include "engine/app_config.h"
#include "engine/data_location.h"
#include "engine/engine_child.h"
#include "platform/capability.h"
#include "platform/files.h"
#include "platform/log.h"
#include "shell/allow_list.h"
#include "shell/app_state.h"
#include "shell/associations.h"
#include "shell/create_torrent_navigation_command.h"
#include "shell/engine_watch.h"
#include "shell/exit_sequence.h"
#include "shell/payload.h"
#include "shell/pending_adds.h"
#include "shell/pickers.h"
#include "shell/plugin_files.h"
#include "shell/power_action.h"
#include "update/update_tasks.h"

namespace kivo::shell {
namespace {

using K = bridge::NavigationCommandKind;

// Opens the path, or its nearest existing folder; the error text, or empty when it opened.
std::string open_nearest(platform::App& app, const std::string& path) {
  // Falls back to the nearest existing path, so a removed file still opens its folder.
  const auto target = nearest_existing_path(path);
  if (!target) return "no such file or folder: " + path;
  if (app.opener() == nullptr) return "no application to open it";
  auto opened = app.opener()->open_with_default_app(*target);
  // Empty on success, which the reply hands to the page as an empty "error".
  return opened ? std::string() : opened.error();
}

// {"error", "path"}: the page shows a failure, which the opener would otherwise keep to itself.
std::string opened_reply(const std::string& path, const std::string& error) {
  const nlohmann::json value = {{"error", error}, {"path", path}};
  return bridge::reply_script(bridge::OPENED_CALLBACK,
                              value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void perform_navigation_command(const MainPageContext& ctx, const bridge::NavigationCommand& cmd) {
  platform::App& app = *ctx.app;
  switch (cmd.kind) {
    case K::Open: {
      // The path follows the first colon, percent-encoded; a payload that does not decode gets no
      // reply at all.
      const auto path = percent_decode(after_first_colon(cmd.payload));
      if (path) (void)bridge::reply_to_main(app, opened_reply(*path, open_nearest(app, *path)));
      return;
    }
    case K::Reveal: {
      const auto path = percent_decode(after_first_colon(cmd.payload));
      if (!path) return;
      // Only a path whose metadata can be read is revealed; otherwise the nearest existing folder
      // opens, and no failure reaches the page either way.
      if (platform::metadata_readable(*path)) {
        if (app.opener() != nullptr) (void)app.opener()->reveal_in_file_manager(*path);
      } else {
        (void)open_nearest(app, *path);
      }
      return;
    }
    case K::SetCloseToTray:
      // Only a text of exactly "1" after the last colon turns it on; any other text, "true"
      // included, turns it off.
      if (auto flag = app.try_state<CloseToTray>()) flag->value.store(after_last_colon(cmd.payload) == "1");
      return;
    case K::ReadClip: {
      std::string text;
      if (app.clipboard() != nullptr) {
        if (auto read = app.clipboard()->read_clipboard_text()) text = std::move(*read);
      }
      (void)bridge::reply_to_main(app, bridge::text_reply_script(bridge::CLIP_CALLBACK, text));
      return;
    }
    case K::SetDataDir: {
      // A payload that does not decode names no folder: nothing changes.
      const auto dir = percent_decode(cmd.payload);
      if (!dir) return;
      // The engine is stopped first, then the app restarts with arguments built from the current
      // ones; a refused change is only logged.
      auto changed = engine::set_data_dir_and_restart(
          *dir, [&app] { engine::stop_engine(app); },
          [&app] { app.restart_app(arguments::restart_arguments(app.args())); });
      if (!changed) log::warn(changed.error());
      return;
    }
    case K::SetStartMin:
      if (const auto root = engine::default_data_root())
        engine::write_app_config_key(*root, "startMinimized", cmd.payload.starts_with("1"));
      return;
    case K::Quit: quit_from_page(app); return;
    case K::Hide:
      if (auto main = app.find_window(MAIN_WINDOW_LABEL)) (void)main->hide();
      return;
    case K::SetDefault: (void)register_associations(app); return;
    case K::CreateTorrent: create_torrent_for_ui(app, cmd.payload); return;
    case K::Added:
      if (const auto adds = app.try_state<PendingAdds>())
        acknowledge_pending_adds(app, *adds, acknowledged_ids(cmd.payload));
      return;
    case K::CheckUpdate: update::spawn_update_check_task(app); return;
    case K::InstallUpdate: update::spawn_update_install_task(app); return;
    case K::Power: power_action(app, after_last_colon(cmd.payload)); return;
    case K::SavePluginTmp:
      // A payload that does not decode gets no answer.
      if (const auto payload = percent_decode(cmd.payload)) save_plugin_temp(app, *payload);
      return;
    case K::PickPlugin: pick_plugins_for_ui(app); return;
    case K::PickFolder: pick_folder_for_ui(app); return;
    case K::PickFile: pick_file_for_ui(app); return;
  }
}

// The page the window shows now; empty when the window is gone.
std::string current_main_url(platform::App& app) {
  auto main = app.find_window(MAIN_WINDOW_LABEL);
  return main ? main->url() : std::string();
}

// A page load at the engine's address, checked first when Kivo started the engine: that engine must
// still live and alone listen there, else nothing of the shell's goes to whoever answers.
bool engine_page_load_allowed(const MainPageContext& ctx, const std::string& url) {
  // A window with no started engine, or a page from another origin, needs no engine check.
  if (!ctx.engine || !is_engine_origin(url, ctx.base_url)) return true;
  if (ctx.engine->check_page_load()) return true;
  // An engine that has ended has its watch show the failure page, so it is shown here only while
  // the engine still runs.
  if (!ctx.engine->ended()) {
    log::error("the engine's address is not the engine's: another program listens there, or the engine has ended");
    show_engine_failure_probed(*ctx.app);
  }
  return false;
}

}  // namespace

bool on_main_navigation(const MainPageContext& ctx, const std::string& url) {
  // The window's frame policy keeps commands of subframes from reaching this hook.
  if (const auto cmd = bridge::parse_navigation_command(url)) {
    // An untrusted sender's command is dropped without a word; returning false still cancels the
    // navigation, so a command URL never loads.
    if (command_sender_trusted(current_main_url(*ctx.app), ctx.trusted_origin) &&
        (!ctx.engine || ctx.engine->page_trusted()))
      perform_navigation_command(ctx, *cmd);
    return false;
  }
  // The failure page the window shows may load.
  if (is_shown_failure_page(*ctx.page, url)) return true;
  // Whether the engine's UI has loaded once is passed in, so the verdict can differ before the
  // first load.
  switch (judge_navigation(url, ctx.base_url, ctx.ui_loaded_once->load(), platform::APP_ASSET_SCHEME)) {
    case NavigationVerdict::Allow: return engine_page_load_allowed(ctx, url);
    case NavigationVerdict::OpenInBrowser:
      if (ctx.app->opener() != nullptr) (void)ctx.app->opener()->open_with_default_app(url);
      return false;
    case NavigationVerdict::Cancel: return false;
  }
  return false;
}

void on_main_new_window(const MainPageContext& ctx, const std::string& url) {
  // The window never opens a second window itself: only an OpenInBrowser verdict reaches the
  // default app, and every other URL is dropped.
  if (judge_new_window(url, ctx.base_url) == NavigationVerdict::OpenInBrowser && ctx.app->opener() != nullptr)
    (void)ctx.app->opener()->open_with_default_app(url);
}

}  // namespace kivo::shell
