#pragma once
// The user's XDG base folders (internal to the Linux platform code). Each is its variable when that holds an
// absolute path, else its default under the home folder ($HOME, else the password database's entry);
// an error when no home folder can be found.
#include <filesystem>
#include <optional>

#include "platform/result.h"

namespace kivo::platform {

Result<std::filesystem::path> xdg_data_home();    // $XDG_DATA_HOME, ~/.local/share
Result<std::filesystem::path> xdg_config_home();  // $XDG_CONFIG_HOME, ~/.config
Result<std::filesystem::path> xdg_cache_home();   // $XDG_CACHE_HOME, ~/.cache
Result<std::filesystem::path> xdg_state_home();   // $XDG_STATE_HOME, ~/.local/state
// $XDG_RUNTIME_DIR when it is a folder of this user with mode 0700; it has no default, so callers
// choose their own.
std::optional<std::filesystem::path> xdg_runtime_dir();

}  // namespace kivo::platform
