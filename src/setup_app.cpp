// The setup hook: turns the empty process into a running Kivo.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/app_config.h"
#include "engine/data_location.h"
#include "engine/engine_child.h"
#include "engine/engine_launch.h"
#include "engine/engine_port.h"
#include "engine/profile_migration.h"
#include "platform/common/elapsed.h"
#include "platform/common/text.h"
#include "platform/fatal.h"
#include "platform/log.h"
#include "platform/system_bus.h"
#include "platform/thread.h"
#include "platform/url.h"
#include "setup_app.h"
#include "shell/app_state.h"
#include "shell/associations.h"
#include "shell/builtin_pages.h"
#include "shell/engine_watch.h"
#include "shell/exit_sequence.h"
#include "shell/main_window.h"
#include "shell/pending_adds.h"
#include "shell/tray.h"
#include "update/show_after_update.h"

namespace kivo {
namespace {

// How long the system bus gets to answer before the engine is started without it.
constexpr std::chrono::milliseconds SYSTEM_BUS_PROBE_LIMIT{2000};

Result<void> add_log_service(platform::App& app, const std::optional<std::filesystem::path>& data_dir) {
  log::Config config;
  config.level = log::Level::Info;
  config.max_file_size = log::DEFAULT_MAX_FILE_SIZE;
  // The standard output is the first and the last target on purpose: every record appears on it
  // twice, as Kivo's output always has, around the two files. Without a data folder of the user's
  // there is no second file.
  config.targets = {log::Target::stdout_target(), log::Target::log_dir()};
  if (data_dir) config.targets.push_back(log::Target::folder_target(*data_dir / "logs", "kivo"));
  config.targets.push_back(log::Target::stdout_target());
  return log::init_log_service(config, app.context().config.identifier, app.context().config.product_name);
}

// Start minimized only when the system started Kivo with "--minimized" and the user asked for it.
bool wants_start_minimized(const platform::App& app, const std::optional<std::filesystem::path>& data_root) {
  const auto& args = app.args();
  if (!data_root || std::find(args.begin(), args.end(), "--minimized") == args.end()) return false;
  const auto config = engine::read_app_config(*data_root);
  const auto it = config.find("startMinimized");
  return it != config.end() && it->is_boolean() && it->get<bool>();
}

// No folder may hold Kivo's data: no engine, no profile, nothing read or kept; the window says which
// folder was refused, why, and what the user can do.
void show_data_folder_refusal(platform::App& app, const engine::DataLocation& location) {
  const engine::RefusedFolder refused =
      location.refused.value_or(engine::RefusedFolder{{}, "not-writable", "no folder for Kivo's data can be found"});
  shell::show_failure_page(
      app, shell::data_folder_refusal_page(shell::page_language(), platform::lossy_utf8(refused.folder.string()),
                                           refused.reason));
}

Result<void> setup_without_data_folder(platform::App& app, const engine::DataLocation& location) {
  using namespace shell;
  log::error("no data folder of the user's alone can be used \u2014 Kivo starts no engine" +
             (location.refused
                  ? " (" + platform::lossy_utf8(location.refused->folder.string()) + ": " + location.refused->why + ")"
                  : std::string()));
  if (auto registered = register_associations(app); !registered)
    log::error("failed to write file associations: " + registered.error());
  app.manage(std::make_shared<PendingAdds>());
  app.manage(std::make_shared<engine::EngineChild>());
  app.manage(std::make_shared<engine::EngineSession>());
  MainPageContext ctx;
  ctx.app = &app;
  ctx.t0 = std::chrono::steady_clock::now();
  app.manage(ctx.page);
  auto created = app.create_window(main_window_config(ctx));
  if (!created) return err(created.error());
  if (auto main = app.find_window(MAIN_WINDOW_LABEL)) {
    if (app.window_state() != nullptr) (void)app.window_state()->restore_state(*main, MAIN_WINDOW_RESTORE_FLAGS);
    (void)main->show();
  }
  (void)app.run_on_main_thread([&app, location] { show_data_folder_refusal(app, location); });
  if (auto tray = app.create_tray(main_tray_config(app)); !tray) return err(tray.error());
  return ok();
}

}  // namespace

Result<void> setup_app(platform::App& app) {
  using namespace shell;

  // Logging into the data folder.
  const engine::DataLocation location = engine::data_location();
  if (auto added = add_log_service(app, location.data_dir); !added) return err(added.error());
  if (!location.data_dir) return setup_without_data_folder(app, location);

  // Scheme and associations.
  if (auto registered = register_associations(app); !registered)
    log::error("failed to write file associations: " + registered.error());

  app.manage(std::make_shared<engine::BeforeEngineStop>(engine::BeforeEngineStop{end_run}));

  // Engine profile.
  const auto data_root = engine::default_data_root();
  const auto data_dir = engine::effective_data_dir();
  // Adds are kept only in a data root of the user's alone.
  app.manage(data_root ? pending_adds_kept_in(*data_root) : std::make_shared<PendingAdds>());
  std::optional<std::filesystem::path> profile_folder;
  if (data_root && data_dir && !engine::migrate_engine_profile(*data_root, *data_dir)) {
    // The data folder stays without a profile, so the next start copies again; meanwhile the engine
    // keeps its torrents in the old one.
    log::warn("the engine uses the profile in " + platform::lossy_utf8(data_root->string()) + " until it is copied");
    profile_folder = data_root;
  }

  // Engine. One that inherits a system bus that takes connections and never answers waits on it for
  // ever and never opens its port, and so do the web view's processes: such a bus is handed to none.
  if (const auto bus = platform::probe_system_bus(SYSTEM_BUS_PROBE_LIMIT);
      bus.state == platform::SystemBusState::Silent) {
    platform::leave_system_bus();
    log::warn("the system bus at " + bus.address + " did not answer within " +
              std::to_string(SYSTEM_BUS_PROBE_LIMIT.count()) + "ms: the engine and the window are started without it");
  }
  const auto t0 = std::chrono::steady_clock::now();
  engine::EngineLaunch launch = engine::start_engine(engine::current_app_location(), profile_folder);
  log::info("[startup] engine process spawned at " + std::to_string(platform::elapsed_ms(t0)) + "ms");
  std::optional<StartedEngine> started;
  if (launch.child && launch.credential) started = StartedEngine{launch.child->id(), *launch.credential};
  auto engine_child = std::make_shared<engine::EngineChild>();
  engine_child->child = std::move(launch.child);
  app.manage(engine_child);
  app.manage(std::make_shared<engine::EngineSession>());

  if (!platform::parse_url(SPLASH_PAGE)) return err("splash: not an absolute URL");
  MainPageContext ctx;
  ctx.app = &app;
  ctx.base_url = launch.base_url;
  ctx.t0 = t0;
  app.manage(ctx.page);
  const std::uint16_t port = engine::engine_port_from_url(launch.base_url);
  if (started) {
    ctx.trusted_origin = launch.base_url;
    ctx.engine =
        std::make_shared<EngineTrust>(engine_child_checks(app, started->pid, port), launch.base_url, launch.profile);
    app.manage(ctx.engine);
    watch_engine(app, started->pid);
  }

  // The marker of a finished update always shows the window; it is taken at every start.
  const bool show_after_update = update::take_show_after_update(app);
  const bool start_min = !show_after_update && wants_start_minimized(app, data_root);

  // Window "main", hidden until its stored state is restored.
  auto created = app.create_window(main_window_config(ctx));
  if (!created) return err(created.error());
  if (auto main = app.find_window(MAIN_WINDOW_LABEL)) {
    if (app.window_state() != nullptr) (void)app.window_state()->restore_state(*main, MAIN_WINDOW_RESTORE_FLAGS);
    if (show_after_update) {
      bring_main_window_to_front(app);
    } else if (!start_min) {
      (void)main->show();
    }
  }

  if (launch.no_data_folder) {
    (void)app.run_on_main_thread([&app] { show_data_folder_refusal(app, engine::data_location()); });
  } else if (!launch.unwritten_profile.empty()) {
    // A profile that could not be written starts no engine: the failure page says why at once.
    (void)app.run_on_main_thread(
        [&app, profile = launch.unwritten_profile] { show_engine_failure_probed(app, profile); });
  } else {
    // The engine-wait thread.
    auto waiter = platform::spawn_thread(0, [&app, base_url = launch.base_url, t0, port, started = std::move(started)] {
      wait_engine_then_navigate(app, base_url, t0, port, started);
    });
    if (!waiter) platform::fatal("failed to spawn thread");
    waiter->detach();
  }

  // Adds kept by the last run, then those from the command line, wait for the first engine page.
  if (data_root) queue_kept_pending_adds(app);
  queue_pending_adds(app, app.args());

  // Tray.
  if (auto tray = app.create_tray(main_tray_config(app)); !tray) return err(tray.error());
  return ok();
}

}  // namespace kivo
