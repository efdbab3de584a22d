/*
 * Builds the updater for an App from the "updater" section of the service config and the package
 * version. Test settings can replace the endpoints, key and certificate file.
 */
#include "platform/updater.h"

#include <algorithm>
#include <sstream>

#include "platform/app.h"
#include "platform/paths.h"
#include "platform/test_hooks.h"

namespace kivo::platform {
namespace {

UpdaterConfig config_from(const AppContext& context) {
  UpdaterConfig cfg;
  // A missing "updater" section reads as an empty object, so every field takes its default.
  const auto& u = context.config.services.value("updater", nlohmann::json::object());
  for (const auto& e : u.value("endpoints", nlohmann::json::array()))
    if (e.is_string()) cfg.endpoints.push_back(e.get<std::string>());
  cfg.pubkey = u.value("pubkey", "");
  // The install mode defaults to "passive" when the "windows" object or its "installMode" is
  // missing.
  cfg.install_mode = u.value("windows", nlohmann::json::object()).value("installMode", "passive");
  if (auto exe = current_exe_path(); exe && exe->has_parent_path()) cfg.program_dir = exe->parent_path();
  // A test build may point the updater at a local server with its own key and certificate.
  if (auto endpoints = test_setting("UPDATE_ENDPOINTS")) {
    cfg.endpoints.clear();
    std::istringstream in(*endpoints);
    // The test setting is split on white space, so it holds a space-separated list of endpoints.
    for (std::string e; in >> e;) cfg.endpoints.push_back(e);
  }
  if (auto key = test_setting("UPDATER_PUBKEY")) cfg.pubkey = *key;
  if (auto ca = test_setting("UPDATE_CA_FILE")) cfg.ca_file = *ca;
  return cfg;
}

}  // namespace

Result<std::shared_ptr<Updater>> App::updater_build() {
  const auto& services = spec_.services;
  // Both a factory and an Updater entry in the spec's service list are needed. Either one alone is
  // reported as not available.
  if (!spec_.updater || std::find(services.begin(), services.end(), ServiceKind::Updater) == services.end())
    return err("the updater service is not available");
  return spec_.updater(config_from(context_), context_.package.version);
}

}  // namespace kivo::platform
