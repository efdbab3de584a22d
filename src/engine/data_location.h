#pragma once
// The data root (fixed rules, holds "kivo-config.json") and the data folder (the configured
// "dataDir" when it is usable, else the data root). Nothing is cached: each call looks afresh.
#include <filesystem>
#include <functional>
#include <string_view>

#include "engine/app_location.h"
#include "platform/result.h"

namespace kivo::engine {

// A "portable" entry (file or folder) beside the executable.
bool is_portable(const AppLocation& app = current_app_location());
// "data" beside the executable in portable mode, else the roaming data folder joined with the
// identifier, else the relative "kivo-data". Computed, not created.
std::filesystem::path default_data_root(const AppLocation& app = current_app_location());
// The configured data folder when it passes the write probe, else the data root. Warns about an
// unusable configured folder at every call.
std::filesystem::path effective_data_dir(const AppLocation& app = current_app_location());
// Creates the folder and writes and removes ".kivo-write-test" in it.
bool probe_dir_writable(const std::filesystem::path& folder);

// A change of the data folder to `folder` (trimmed; empty: the data root). A relative folder, one inside
// the engine profile in use, or one that fails the write probe is refused with an error, and nothing
// changes. Otherwise the engine is stopped (`stop_engine`), its profile copied from the data folder
// in use into the new one unless that holds one already, "dataDir" stored, and `restart_app` called.
// When the copy fails, "dataDir" keeps its old value, the error is logged and the restart follows.
Result<void> set_data_dir_and_restart(std::string_view folder, const std::function<void()>& stop_engine,
                                      const std::function<void()>& restart_app,
                                      const AppLocation& app = current_app_location());

}  // namespace kivo::engine
