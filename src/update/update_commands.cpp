/*
 * Offers the update commands, each of which runs its work as an async task. The check asks the
 * platform updater and answers with the offered record or "null". The install checks again and
 * takes an `InstallGuard` so that only one install runs at a time. It then downloads with
 * per-chunk progress events and installs, and on success it keeps the guard until exit, writes the
 * show-after-update marker and restarts.
 */
#include "update/update_commands.h"

#include <memory>

#include "update/install_guard.h"
#include "update/progress.h"
#include "update/show_after_update.h"
#include "update/update_status.h"
#include "update/update_tasks.h"

namespace kivo::update {
namespace {

void run_check_update(platform::App& app, const platform::Responder& responder) {
  const std::string current = platform::version_to_string(app.context().package.version);
  auto updater = app.updater_build();
  if (!updater) return responder.reject(updater.error());
  auto found = (*updater)->updater_check();
  if (!found) return responder.reject(found.error());
  std::optional<UpdateInfo> info;
  if (*found) info = UpdateInfo{(*found)->version, current, (*found)->notes};
  responder.resolve_json_text(encode_check_update_result(info));
}

void run_install_update(platform::App& app, const platform::Responder& responder) {
  auto updater = app.updater_build();
  if (!updater) return responder.reject(updater.error());
  auto found = (*updater)->updater_check();
  if (!found) return responder.reject(found.error());
  // The install checks for an update again instead of trusting an earlier check, and rejects the
  // call when there is none.
  if (!*found) return responder.reject("no update available");
  InstallGuard guard;
  // The guard is taken after the check and before the download, so a second install is rejected
  // before it fetches anything.
  if (!guard.held()) return responder.reject(INSTALL_RUNNING_ERROR);
  auto package = (*updater)->updater_download(**found, emit_update_progress(app));
  if (!package) return responder.reject(package.error());
  if (auto installed = (*updater)->updater_install(**found, *package); !installed)
    return responder.reject(installed.error());
  // Keeping the guard until the process exits stops another install from starting while the
  // restart is pending.
  guard.hold_until_exit();
  mark_show_after_update(app);
  restart_after_install(app);
}

}  // namespace

void check_update(platform::App& app, platform::Responder responder) {
  // `app` is captured by reference and the responder by copy, so the task can answer after this
  // call has returned.
  app.spawn_async_task([&app, responder] { run_check_update(app, responder); });
}

void install_update(platform::App& app, platform::Responder responder) {
  app.spawn_async_task([&app, responder] { run_install_update(app, responder); });
}

platform::ChunkCallback emit_update_progress(platform::App& app) {
  // The running total sits in a shared pointer so every copy of the callback adds to one sum.
  // Chunks of 400 and 600 bytes of 2000 emit 20 and then 50.
  auto total = std::make_shared<std::uint64_t>(0);
  return [&app, total](std::size_t chunk, std::optional<std::uint64_t> length) {
    *total += chunk;
    const auto percent = UPDATE_PROGRESS_PERCENT(*total, length);
    (void)app.emit_to_pages(UPDATE_PROGRESS_EVENT, percent ? nlohmann::json(*percent) : nlohmann::json());
  };
}

}  // namespace kivo::update
