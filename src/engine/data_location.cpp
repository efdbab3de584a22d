#include "engine/data_location.h"

#include <string>
#include <system_error>

#include "engine/app_config.h"
#include "engine/files.h"
#include "platform/portable/text.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace kivo::engine {

namespace fs = std::filesystem;

bool is_portable(const AppLocation& app) {
  const auto dir = exe_dir(app);
  if (!dir) return false;
  return metadata_readable(*dir / "portable");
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
  if (!write_file(probe, "1")) return false;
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

void set_data_dir_and_restart(std::string_view folder, const std::function<void()>& restart_app,
                              const AppLocation& app) {
  write_app_config_key(default_data_root(app), "dataDir", std::string(platform::trim_unicode_space(folder)));
  // The engine is not asked to quit: it ends with this process.
  if (restart_app) restart_app();
}

}  // namespace kivo::engine
