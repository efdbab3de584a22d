/*
 * Gathers where the running program lives, leaving each path empty when the platform cannot report
 * it.
 */
#include "engine/app_location.h"

#include "platform/paths.h"

namespace kivo::engine {

AppLocation current_app_location() {
  AppLocation app;
  if (auto exe = platform::current_exe_path()) app.exe_path = *exe;
  if (auto res = platform::resource_dir()) app.resource_dir = *res;
  return app;
}

std::optional<std::filesystem::path> exe_dir(const AppLocation& app) {
  // A bare file name has no parent, so no folder is given.
  if (!app.exe_path || !app.exe_path->has_parent_path()) return std::nullopt;
  return app.exe_path->parent_path();
}

}  // namespace kivo::engine
