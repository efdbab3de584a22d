#pragma once
// Finds the engine installed beside the shell, prepares its profile and starts it bound to this
// process's life; falls back to the external server named in "kivo.json".
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/app_location.h"
#include "engine/engine_credential.h"
#include "platform/process.h"

namespace kivo::engine {

inline constexpr const char* ENGINE_EXE_NAMES[] = {"kivo-engine", "qbittorrent-nox"};

struct EngineLaunch {
  std::string base_url;                        // the web interface's base URL
  std::optional<platform::Process> child;      // none when an external server is used
  std::optional<EngineCredential> credential;  // the login of the engine started here
  std::filesystem::path profile;               // the profile folder of the engine started here
  std::filesystem::path unwritten_profile;     // a profile this start could not write: no engine runs on it
  bool no_data_folder = false;                 // no folder of the user's alone may hold the profile: no engine runs
};

// The folders searched for the engine, in order; unknown folders are left out.
std::vector<std::filesystem::path> engine_search_dirs(const AppLocation& app);
// The first regular file among the search folders (folders first, then names).
std::optional<std::filesystem::path> find_engine_executable(const AppLocation& app = current_app_location());
// The spawn settings that tie the child's life, and that of every process it starts, to this process;
// must be set before the child starts.
void attach_kill_on_close_job(platform::SpawnOptions& options);
// Never fails: an engine started here, or the external server's URL without a child. The engine's
// profile is engine-profile in `profile_folder`, by default in the data folder.
EngineLaunch start_engine(const AppLocation& app = current_app_location(),
                          const std::optional<std::filesystem::path>& profile_folder = std::nullopt);

}  // namespace kivo::engine
