#pragma once
// What the engine host needs to know of the running application.
#include <filesystem>
#include <optional>
#include <string>

#include "manifest/app_manifest.h"

namespace kivo::engine {

struct AppLocation {
  std::optional<std::filesystem::path> exe_path;      // the running executable, when known
  std::optional<std::filesystem::path> resource_dir;  // the shell's resource folder, when known
  std::string identifier{manifest::IDENTIFIER};       // names the per-user data folder
};

// The running process's own location.
AppLocation current_app_location();

// The executable's folder, when both the executable and its folder are known.
std::optional<std::filesystem::path> exe_dir(const AppLocation& app);

}  // namespace kivo::engine
