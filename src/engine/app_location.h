#pragma once
// What the engine host needs to know of the running application.
#include <filesystem>
#include <optional>
#include <string>

namespace kivo::engine {

// The application identifier, used for the per-user data folder.
inline constexpr const char* APP_IDENTIFIER = "app.kivo.desktop";

struct AppLocation {
  std::optional<std::filesystem::path> exe_path;      // the running executable, when known
  std::optional<std::filesystem::path> resource_dir;  // the shell's resource folder, when known
  std::string identifier = APP_IDENTIFIER;
};

// The running process's own location.
AppLocation current_app_location();

// The executable's folder, when both the executable and its folder are known.
std::optional<std::filesystem::path> exe_dir(const AppLocation& app);

}  // namespace kivo::engine
