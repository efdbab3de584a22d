/*
 * Runs the update check and the update installation on the app's async runtime, and reports each
 * outcome to the page as a status script, with a progress script per downloaded chunk. Both tasks
 * start with find_update: an error, no newer release, or (for the check) the release's version and
 * notes each become one status. The install then takes an InstallGuard and either starts the
 * portable update or installs and restarts. After that, only a failure posts a status.
 */
#include "update/update_tasks.h"

#include <atomic>
#include <memory>

#include "bridge/reply_script.h"
#include "engine/data_location.h"
#include "update/portable_update.h"
#include "update/progress.h"
#include "update/show_after_update.h"
#include "update/update_steps.h"

namespace kivo::update {

void spawn_update_check_task(platform::App& app) {
  // The lambda captures app by reference, so the App must outlive the detached task.
  app.spawn_async_task([&app] { run_update_check_task(app); });
}

void spawn_update_install_task(platform::App& app) {
  app.spawn_async_task([&app] { run_update_install_task(app); });
}

void post_update_result(platform::App& app, UpdateStatus status) {
  (void)bridge::reply_to_main(app, update_result_script(status));
}

platform::ChunkCallback post_update_progress(platform::App& app) {
  // The total is shared so every copy of the returned callback adds to the same count. For
  // example, chunks of 100 and 200 bytes give totals of 100 then 300, each passed with the
  // announced length to UPDATE_PROGRESS_PERCENT.
  auto total = std::make_shared<std::uint64_t>(0);
  return [&app, total](std::size_t chunk, std::optional<std::uint64_t> length) {
    *total += chunk;
    (void)bridge::reply_to_main(app, update_progress_script(UPDATE_PROGRESS_PERCENT(*total, length)));
  };
}

void run_update_check_task(platform::App& app) {
  auto offer = find_update(app);
  // Returning the void call ends the task after exactly one status.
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
  // While another installation holds the guard, this one stops before downloading anything.
  if (!guard.held()) return post_update_result(app, UpdateStatus::error(INSTALL_RUNNING_ERROR));

  if (engine::is_portable()) {
    // hold_until_exit is called only when start_portable_update reports success; this branch posts
    // no status in either case.
    if (start_portable_update(app, *offer->updater, record.version)) guard.hold_until_exit();
    return;
  }

  auto installed =
      install_and_restart(app, *offer->updater, record, post_update_progress(app), MarkerTiming::BeforeDownload, guard);
  // A successful install restarts Kivo, so only a failure reaches this status.
  if (!installed) post_update_result(app, UpdateStatus::error(installed.error()));
}

}  // namespace kivo::update
