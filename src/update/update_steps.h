#pragma once
// The steps that the update's navigation commands (update_tasks.h) and its IPC commands
// (update_ipc_commands.h) share: asking the endpoints, and installing a release then restarting Kivo.
#include <memory>
#include <optional>

#include "platform/app.h"
#include "update/install_guard.h"

namespace kivo::update {

// What a check found: the updater that asked, and the newer release when there is one.
struct UpdateOffer {
  std::shared_ptr<platform::Updater> updater;
  std::optional<platform::UpdateRecord> record;
};
// Builds the application's updater and asks its endpoints.
Result<UpdateOffer> find_update(platform::App& app);

// When the show-after-update marker is written: before the download, for an installation that may
// end the process from inside `updater_install` (taken back when it fails), or only once the
// installation succeeded.
enum class MarkerTiming { BeforeDownload, AfterInstall };
// Downloads, verifies and installs `record`, then keeps `guard` and restarts Kivo; the failure's
// text otherwise.
Result<void> install_and_restart(platform::App& app, platform::Updater& updater, const platform::UpdateRecord& record,
                                 const platform::ChunkCallback& progress, MarkerTiming marker, InstallGuard& guard);

// After a successful installation: the engine is shut down as at exit, then Kivo restarts.
void restart_after_install(platform::App& app);

}  // namespace kivo::update
