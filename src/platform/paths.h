#pragma once
// Where the running program and the user's folders are.
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/result.h"

namespace kivo::platform {

// The running executable's path as it was at start-up: replacing the file later (an update) does not
// change it.
Result<std::filesystem::path> current_exe_path();
// The shell's resource folder: the executable's folder in this build.
Result<std::filesystem::path> resource_dir();
// The user's temporary folder.
std::filesystem::path temp_dir();
// A new folder in `parent` that only this user can enter (its name `prefix` plus random letters).
Result<std::filesystem::path> create_private_dir(const std::filesystem::path& parent, std::string_view prefix);

enum class KnownFolder {
  RoamingAppData,  // per-user application data that follows the user ($XDG_DATA_HOME)
  LocalAppData,    // per-user application data of this machine only ($XDG_STATE_HOME)
};
// The user's folder of that kind; an error when it cannot be determined.
Result<std::filesystem::path> known_folder_path(KnownFolder folder);

// The per-user folders of the application identifier, from the same resolver as known_folder_path:
// settings ($XDG_CONFIG_HOME/<id>), local data ($XDG_DATA_HOME/<id>) and caches ($XDG_CACHE_HOME/<id>).
Result<std::filesystem::path> app_config_dir(std::string_view identifier);
Result<std::filesystem::path> app_local_data_dir(std::string_view identifier);
Result<std::filesystem::path> app_cache_dir(std::string_view identifier);

// The user's own folder for files that live as long as the session ($XDG_RUNTIME_DIR); none when the
// system offers none.
std::optional<std::filesystem::path> user_runtime_dir();

}  // namespace kivo::platform
