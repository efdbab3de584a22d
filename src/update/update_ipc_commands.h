#pragma once
// The IPC commands `check_update` and `install_update`. Unlike the page-started tasks they answer
// the caller's command call, report progress as an event to every page and never take the portable
// path.
#include <string_view>

#include "platform/app.h"
#include "platform/invoke.h"

namespace kivo::update {

inline constexpr std::string_view UPDATE_PROGRESS_EVENT = "kivo://update-progress";

// Both start a task on the async runtime and answer from it.
void check_update(platform::App& app, platform::Responder responder);
void install_update(platform::App& app, platform::Responder responder);

// The per-chunk callback of `install_update`: the running total, one event per chunk.
platform::ChunkCallback emit_update_progress(platform::App& app);

}  // namespace kivo::update
