#pragma once
// The data root (fixed rules, holds "kivo-config.json") and the data folder (the configured
// "dataDir" when it is usable, else the data root). Nothing is cached: each call looks afresh.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/app_location.h"
#include "platform/result.h"

namespace kivo::engine {

// A folder that could have held Kivo's data but was passed over, and why.
struct RefusedFolder {
  std::filesystem::path folder;  // the folder, or its engine profile when that is the reason
  std::string reason;  // "other-owner", "writable-by-all", "writable-by-group", "link", "relative" or "not-writable"
  std::string why;     // for the log: "it belongs to another account"
};

struct DataLocation {
  std::optional<std::filesystem::path> data_dir;  // none: no folder may hold Kivo's data
  std::optional<RefusedFolder> refused;           // the configured folder, else a data root passed over
};

// A "portable" entry (file or folder) beside the executable.
bool is_portable(const AppLocation& app = current_app_location());
// "data" beside the executable in portable mode, else the roaming data folder joined with the
// identifier. Computed, not created. A folder that is not the user's alone with every folder above it
// (data_folder_refusal) is passed over, with a warning at every call; when both are, there is none:
// no folder that depends on the current folder stands in.
std::optional<std::filesystem::path> default_data_root(const AppLocation& app = current_app_location());
// The configured data folder when it is a full path, the user's alone and passes the write probe,
// else the data root. Warns about an unusable configured folder at every call.
std::optional<std::filesystem::path> effective_data_dir(const AppLocation& app = current_app_location());
// effective_data_dir with the folder it passed over, for the settings page.
DataLocation data_location(const AppLocation& app = current_app_location());

// Why a folder may not hold Kivo's data: it, a folder above it, or the engine profile or the logs
// folder in it, fails path_trust; the refused folder is the one that failed. None for a folder that
// does not exist yet below folders that pass.
std::optional<RefusedFolder> data_folder_refusal(const std::filesystem::path& folder);
// Creates the folder and writes and removes ".kivo-write-test" in it, never through what stands there.
bool probe_dir_writable(const std::filesystem::path& folder);
// The same probe: 0 when it passed, else the system's error number of the step that failed.
int probe_dir_write_error(const std::filesystem::path& folder);

// A change of the data folder to `folder` (trimmed; empty: the data root). A relative folder, one inside
// the engine profile in use, one not the user's alone or one that fails the write probe is refused with
// an error, and nothing
// changes. Otherwise the engine is stopped (`stop_engine`), its profile copied from the data folder
// in use into the new one unless that holds one already, "dataDir" stored, and `restart_app` called.
// When the copy fails, "dataDir" keeps its old value, the error is logged and the restart follows.
Result<void> set_data_dir_and_restart(std::string_view folder, const std::function<void()>& stop_engine,
                                      const std::function<void()>& restart_app,
                                      const AppLocation& app = current_app_location());

}  // namespace kivo::engine
