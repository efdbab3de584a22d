#pragma once
// The data root (fixed rules, holds "kivo-config.json") and the data folder (the configured
// "dataDir" when it is usable, else the data root). Nothing is cached: each call looks afresh.
#include <filesystem>
#include <functional>
#include <string_view>

#include "engine/app_location.h"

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

// Stores the trimmed folder as "dataDir" in the data root's settings, then restarts the application.
void set_data_dir_and_restart(std::string_view folder, const std::function<void()>& restart_app,
                              const AppLocation& app = current_app_location());

}  // namespace kivo::engine
