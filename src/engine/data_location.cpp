#include "engine/data_location.h"

#include <string>
#include <system_error>

#include "engine/app_config.h"
#include "engine/engine_profile.h"
#include "platform/files.h"
#include "engine/profile_migration.h"
#include "platform/common/text.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace kivo::engine {

namespace fs = std::filesystem;

bool is_portable(const AppLocation& app) {
  const auto dir = exe_dir(app);
  if (!dir) return false;
  return platform::metadata_readable(*dir / "portable");
}

fs::path default_data_root(const AppLocation& app) {
  if (is_portable(app)) {
    if (const auto dir = exe_dir(app)) return *dir / "data";
  }
  if (auto roaming = platform::known_folder_path(platform::KnownFolder::RoamingAppData)) {
    return *roaming / app.identifier;
  }
  return "kivo-data";
}

bool probe_dir_writable(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return false;
  const fs::path probe = folder / ".kivo-write-test";
  // Created anew, never through what stands there: a leftover, a link or a FIFO is removed first.
  auto written = platform::create_new_file(probe, "1");
  if (!written && fs::symlink_status(probe, ec).type() != fs::file_type::not_found) {
    fs::remove(probe, ec);
    written = platform::create_new_file(probe, "1");
  }
  if (!written) return false;
  fs::remove(probe, ec);
  return true;
}

fs::path effective_data_dir(const AppLocation& app) {
  const fs::path root = default_data_root(app);
  const nlohmann::json cfg = read_app_config(root);
  const auto it = cfg.find("dataDir");
  if (it == cfg.end() || !it->is_string()) return root;
  const std::string configured(platform::trim_unicode_space(it->get_ref<const std::string&>()));
  if (configured.empty()) return root;
  if (probe_dir_writable(configured)) return configured;
  log::warn("data dir " + configured + " is not usable \u2014 falling back to the default location");
  return root;
}

namespace {

// `inner` is `outer` or lies inside it, compared after resolving what exists of both.
bool is_within(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(inner, ec).lexically_normal();
  const fs::path b = ec ? fs::path() : fs::weakly_canonical(outer, ec).lexically_normal();
  if (ec || b.empty()) return false;
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // a trailing separator
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

}  // namespace

Result<void> set_data_dir_and_restart(std::string_view folder, const std::function<void()>& stop_engine,
                                      const std::function<void()>& restart_app, const AppLocation& app) {
  const fs::path root = default_data_root(app);
  const std::string trimmed(platform::trim_unicode_space(folder));
  const fs::path target = trimmed.empty() ? root : fs::path(trimmed);
  if (!trimmed.empty() && !target.is_absolute()) return err("a relative data folder is refused: " + trimmed);
  const fs::path current = effective_data_dir(app);
  const fs::path live = current / ENGINE_PROFILE_DIR;
  if (is_within(target, live)) return err("the data folder cannot lie inside the engine profile: " + trimmed);
  if (!trimmed.empty() && !probe_dir_writable(target)) return err("the data folder is not usable: " + trimmed);

  // The engine saves its state before the copy, as at an exit.
  if (stop_engine) stop_engine();
  bool moved = true;
  std::error_code ec;
  if (!same_path_text(target, current) && !profile_present(target) && fs::is_directory(fs::status(live, ec))) {
    if (auto copied = copy_engine_profile(current, target); !copied) {
      log::error(copied.error() + "; the data folder stays " + platform::lossy_utf8(current.string()));
      moved = false;
    }
  }
  if (moved) write_app_config_key(root, "dataDir", trimmed);
  if (restart_app) restart_app();
  return ok();
}

}  // namespace kivo::engine
