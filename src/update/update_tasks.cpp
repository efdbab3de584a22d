#include "update/update_tasks.h"

#include <atomic>
#include <memory>

#include "engine/data_location.h"
#include "shell/exit_sequence.h"
#include "shell/main_page.h"
#include "shell/pending_adds.h"
#include "shell/reply_script.h"
#include "update/portable_update.h"
#include "update/progress.h"
#include "update/show_after_update.h"

namespace kivo::update {

void spawn_update_check_task(platform::App& app) {
  app.spawn_async_task([&app] { run_update_check_task(app); });
}

void spawn_update_install_task(platform::App& app) {
  app.spawn_async_task([&app] { run_update_install_task(app); });
}

void post_update_result(platform::App& app, UpdateStatus status) {
  (void)shell::reply_to_main(app, update_result_script(status));
}

platform::ChunkCallback post_update_progress(platform::App& app) {
  auto total = std::make_shared<std::uint64_t>(0);
  return [&app, total](std::size_t chunk, std::optional<std::uint64_t> length) {
    *total += chunk;
    (void)shell::reply_to_main(app, update_progress_script(UPDATE_PROGRESS_PERCENT(*total, length)));
  };
}

void restart_after_install(platform::App& app) {
  // The shutdown lets the engine save its state; a restart alone would kill it with the old process.
  (void)app.run_on_main_thread([&app] {
    shell::stop_engine(app);
    app.restart_app(shell::restart_arguments(app.args()));
    InstallGuard::release_kept();
  });
}

Result<UpdateOffer> find_update(platform::App& app) {
  auto updater = app.updater_build();
  if (!updater) return err(updater.error());
  auto found = (*updater)->updater_check();
  if (!found) return err(found.error());
  return UpdateOffer{std::move(*updater), std::move(*found)};
}

Result<void> install_and_restart(platform::App& app, platform::Updater& updater, const platform::UpdateRecord& record,
                                 const platform::ChunkCallback& progress, MarkerTiming marker, InstallGuard& guard) {
  if (marker == MarkerTiming::BeforeDownload) mark_show_after_update(app);
  auto package = updater.updater_download(record, progress);
  Result<void> installed = package ? updater.updater_install(record, *package) : Result<void>(err(package.error()));
  if (!installed) {
    if (marker == MarkerTiming::BeforeDownload) (void)take_show_after_update(app);
    return installed;
  }
  guard.hold_until_exit();
  if (marker == MarkerTiming::AfterInstall) mark_show_after_update(app);
  restart_after_install(app);
  return ok();
}

void run_update_check_task(platform::App& app) {
  auto offer = find_update(app);
  if (!offer) return post_update_result(app, UpdateStatus::error(offer.error()));
  if (!offer->record) return post_update_result(app, UpdateStatus::latest());
  post_update_result(app, UpdateStatus::available(offer->record->version, offer->record->notes));
}

void run_update_install_task(platform::App& app) {
  auto offer = find_update(app);
  if (!offer) return post_update_result(app, UpdateStatus::error(offer.error()));
  if (!offer->record) return post_update_result(app, UpdateStatus::latest());
  const platform::UpdateRecord& record = *offer->record;

  InstallGuard guard;
  if (!guard.held()) return post_update_result(app, UpdateStatus::error(INSTALL_RUNNING_ERROR));

  if (engine::is_portable()) {
    if (start_portable_update(app, *offer->updater, record.version)) guard.hold_until_exit();
    return;
  }

  auto installed = install_and_restart(app, *offer->updater, record, post_update_progress(app),
                                       MarkerTiming::BeforeDownload, guard);
  if (!installed) post_update_result(app, UpdateStatus::error(installed.error()));
}

}  // namespace kivo::update
