/*
 * Holds the update steps shared by callers: finding an offer, then downloading, installing and
 * restarting. `install_and_restart` writes the show-after-update marker either before the
 * download, taking it back on failure, or after a successful install. Once the install succeeds,
 * it keeps the install guard until the process exits and then restarts on the main thread.
 */
#include "update/update_steps.h"

#include "arguments/add_arguments.h"
#include "engine/engine_child.h"
#include "update/show_after_update.h"

namespace kivo::update {

Result<UpdateOffer> find_update(platform::App& app) {
  auto updater = app.updater_build();
  if (!updater) return err(updater.error());
  auto found = (*updater)->updater_check();
  if (!found) return err(found.error());
  // The offer keeps the updater even when no record was found, so a later install can reuse it.
  return UpdateOffer{std::move(*updater), std::move(*found)};
}

Result<void> install_and_restart(platform::App& app, platform::Updater& updater, const platform::UpdateRecord& record,
                                 const platform::ChunkCallback& progress, MarkerTiming marker, InstallGuard& guard) {
  if (marker == MarkerTiming::BeforeDownload) mark_show_after_update(app);
  auto package = updater.updater_download(record, progress);
  // A download error is turned into the install result, so both failures share the single path
  // below.
  Result<void> installed = package ? updater.updater_install(record, *package) : Result<void>(err(package.error()));
  if (!installed) {
    // A marker written before the download is removed again, so a failed update does not show the
    // window at the next start.
    if (marker == MarkerTiming::BeforeDownload) (void)take_show_after_update(app);
    return installed;
  }
  guard.hold_until_exit();
  if (marker == MarkerTiming::AfterInstall) mark_show_after_update(app);
  restart_after_install(app);
  return ok();
}

void restart_after_install(platform::App& app) {
  // The shutdown lets the engine save its state; a restart alone would kill it with the old process.
  (void)app.run_on_main_thread([&app] {
    engine::stop_engine(app);
    app.restart_app(arguments::restart_arguments(app.args()));
    InstallGuard::release_kept();
  });
}

}  // namespace kivo::update
