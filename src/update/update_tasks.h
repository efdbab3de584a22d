#pragma once
// The update check and installation that the page starts with the page commands "kivo-checkupdate:"
// and "kivo-install-update:". Each runs detached on the async runtime and answers only through
// `__kivoUpdateResult` (and `__kivoUpdateProgress` per downloaded chunk) in window "main".
// The steps they share with the IPC commands `check_update` and `install_update` are here too.
#include <memory>
#include <optional>

#include "platform/app.h"
#include "update/install_guard.h"
#include "update/update_status.h"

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

void spawn_update_check_task(platform::App& app);
void spawn_update_install_task(platform::App& app);

void run_update_check_task(platform::App& app);
void run_update_install_task(platform::App& app);

// Hands the status to the page in window "main"; dropped when there is no such window.
void post_update_result(platform::App& app, UpdateStatus status);
// The per-chunk callback of a download: its running total, one progress call per chunk.
platform::ChunkCallback post_update_progress(platform::App& app);

// After a successful installation: the engine is shut down as at exit, then Kivo restarts.
void restart_after_install(platform::App& app);

}  // namespace kivo::update
