/*
 * Locates the engine executable, writes its profile and login, and spawns it tied to this process.
 * Every path that cannot start an engine returns the server URL from the shell's URL file instead.
 * start_engine runs its steps in a fixed order: data folder, profile trust check, new credential,
 * profile settings, login file, spawn. A step that fails stops the ones after it, except the login
 * file, whose failure is only logged.
 */
#include "engine/engine_launch.h"

#include "engine/data_location.h"
#include "engine/engine_port.h"
#include "engine/engine_profile.h"
#include "engine/server_url_file.h"
#include "platform/common/text.h"
#include "platform/files.h"
#include "platform/log.h"

namespace kivo::engine {

namespace fs = std::filesystem;

std::vector<fs::path> engine_search_dirs(const AppLocation& app) {
  std::vector<fs::path> dirs;
  // Order sets priority: the resource folder's engine folder, then the executable's engine folder,
  // its own folder and its binaries folder.
  if (app.resource_dir) dirs.push_back(*app.resource_dir / "engine");
  if (const auto dir = exe_dir(app)) {
    dirs.push_back(*dir / "engine");
    dirs.push_back(*dir);
    dirs.push_back(*dir / "binaries");
  }
  return dirs;
}

std::optional<fs::path> find_engine_executable(const AppLocation& app) {
  // Folders form the outer loop, so the second name found in an earlier folder wins over the first
  // name in a later one.
  for (const auto& dir : engine_search_dirs(app)) {
    for (const char* name : ENGINE_EXE_NAMES) {
      const fs::path candidate = dir / name;
      if (platform::is_regular_file_followed(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

void attach_kill_on_close_job(platform::SpawnOptions& options) {
  options.kill_with_parent = true;
  options.own_process_tree = true;
}

EngineLaunch start_engine(const AppLocation& app, const std::optional<fs::path>& profile_folder) {
  if (const auto exe = find_engine_executable(app)) {
    const auto found = effective_data_dir(app);
    if (!found) {
      log::error("no data folder of the user's alone can be used \u2014 the engine is not started");
      // No base URL either: without a data folder, not even the URL file is read.
      EngineLaunch none{{}, std::nullopt, std::nullopt, {}, {}};
      none.no_data_folder = true;
      return none;
    }
    const fs::path& data_dir = *found;
    const fs::path profile = profile_folder.value_or(data_dir) / ENGINE_PROFILE_DIR;
    // Another account's profile would give the engine that account's settings, programs to run included.
    if (const auto trust = platform::path_trust(profile); platform::foreign_folder(trust.trust)) {
      log::error("the engine profile " + platform::lossy_utf8(profile.string()) + " is not used \u2014 " +
                 platform::lossy_utf8(platform::path_trust_error(profile, trust)));
      return EngineLaunch{read_server_url_file(app), std::nullopt, std::nullopt, {}, {}};
    }
    // A new password on every start, so a login written by an earlier start no longer signs in.
    EngineCredential credential = make_engine_credential();
    // Settings that this start did not write may be anyone's: the engine never runs on them.
    if (auto written =
            write_engine_profile(profile, {credential.username, engine_password_pbkdf2(credential.password)}, app);
        !written) {
      log::error(written.error() + "; the engine is not started");
      return EngineLaunch{read_server_url_file(app), std::nullopt, std::nullopt, {}, profile};
    }
    const fs::path login_file = engine_credential_path(data_dir);
    if (auto written = write_engine_credential(login_file, ENGINE_BASE_URL, credential); !written)
      log::error("failed to write the engine login file: " + written.error());
    platform::SpawnOptions options;
    options.no_window = true;
    attach_kill_on_close_job(options);
    // The path's own bytes: the engine must use the folder whose settings were just written.
    auto child = platform::spawn_process(*exe, {"--profile=" + profile.string(), "--confirm-legal-notice"}, options);
    if (child) {
      // A child that does not own its process tree still counts as started; only a warning is
      // logged.
      if (!child->owns_tree()) log::warn("the engine's own processes will not end with Kivo: " + child->tree_error());
      return EngineLaunch{ENGINE_BASE_URL, std::move(*child), std::move(credential), profile, {}};
    }
    // After a failed spawn, control falls through to the external server's URL below.
    log::error("failed to launch " + platform::lossy_utf8(exe->string()) + ": " + child.error());
  }
  return EngineLaunch{read_server_url_file(app), std::nullopt, std::nullopt, {}, {}};
}

}  // namespace kivo::engine
