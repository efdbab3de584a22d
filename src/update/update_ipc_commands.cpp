/*
 * Answers the IPC update commands through the shared steps in update_steps. `find_update` supplies
 * the updater together with the optional record. The install is handed to `install_and_restart`,
 * which writes the marker only after the install succeeds, while this file holds the
 * `InstallGuard` that step keeps.
 */
#include "update/update_ipc_commands.h"

#include <memory>

#include "update/progress.h"
#include "update/update_status.h"
#include "update/update_steps.h"

namespace kivo::update {
namespace {

void run_check_update(platform::App& app, const platform::Responder& responder) {
  const std::string current = platform::version_to_string(app.context().package.version);
  auto offer = find_update(app);
  if (!offer) return responder.reject(offer.error());
  std::optional<UpdateInfo> info;
  // Without a record the reply is "null", which means no newer release.
  if (offer->record) info = UpdateInfo{offer->record->version, current, offer->record->notes};
  responder.resolve_json_text(encode_check_update_result(info));
}

void run_install_update(platform::App& app, const platform::Responder& responder) {
  auto offer = find_update(app);
  if (!offer) return responder.reject(offer.error());
  if (!offer->record) return responder.reject("no update available");
  InstallGuard guard;
  // A second install is turned away while the first one holds the guard.
  if (!guard.held()) return responder.reject(INSTALL_RUNNING_ERROR);
  auto installed = install_and_restart(app, *offer->updater, *offer->record, emit_update_progress(app),
                                       MarkerTiming::AfterInstall, guard);
  // Only a failure is answered here, because on success `install_and_restart` goes on to restart
  // the app.
  if (!installed) responder.reject(installed.error());
}

}  // namespace

void check_update(platform::App& app, platform::Responder responder) {
  app.spawn_async_task([&app, responder] { run_check_update(app, responder); });
}

void install_update(platform::App& app, platform::Responder responder) {
  app.spawn_async_task([&app, responder] { run_install_update(app, responder); });
}

platform::ChunkCallback emit_update_progress(platform::App& app) {
  // Each copy of the callback shares one total. With an unknown length the event carries JSON
  // null, and the result of the emit is ignored.
  auto total = std::make_shared<std::uint64_t>(0);
  return [&app, total](std::size_t chunk, std::optional<std::uint64_t> length) {
    *total += chunk;
    const auto percent = UPDATE_PROGRESS_PERCENT(*total, length);
    (void)app.emit_to_pages(UPDATE_PROGRESS_EVENT, percent ? nlohmann::json(*percent) : nlohmann::json());
  };
}

}  // namespace kivo::update
