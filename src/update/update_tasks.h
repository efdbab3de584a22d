#pragma once
// The update check and installation that the page starts with the navigation commands
// "kivo-checkupdate:" and "kivo-install-update:". Each runs detached on the async runtime and answers
// only through `__kivoUpdateResult` (and `__kivoUpdateProgress` per downloaded chunk) in window "main".
#include "platform/app.h"
#include "update/update_status.h"

namespace kivo::update {

void spawn_update_check_task(platform::App& app);
void spawn_update_install_task(platform::App& app);

void run_update_check_task(platform::App& app);
void run_update_install_task(platform::App& app);

// Hands the status to the page in window "main"; dropped when there is no such window.
void post_update_result(platform::App& app, UpdateStatus status);
// The per-chunk callback of a download: its running total, one progress call per chunk.
platform::ChunkCallback post_update_progress(platform::App& app);

}  // namespace kivo::update
