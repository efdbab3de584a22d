/*
 * Resolves the executable's path and the user's base folders on Linux. The home folder comes from
 * $HOME or from the password database. The XDG data and state folders use their variables only
 * when these hold absolute paths, and otherwise fall back under the home folder. The executable
 * path is read from /proc/self/exe, and the resource folder is its parent.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

namespace kivo::platform {
namespace fs = std::filesystem;

namespace {

// $HOME, else the password database's home folder.
Result<fs::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
  return err("the home folder cannot be determined");
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback under the home folder.
Result<fs::path> xdg_dir(const char* variable, const char* fallback) {
  // A relative value is ignored: $XDG_DATA_HOME=data resolves to $HOME/.local/share.
  if (const char* v = std::getenv(variable); v && *v == '/') return fs::path(v);
  auto home = home_dir();
  if (!home) return err(home.error());
  return *home / fallback;
}

}  // namespace

Result<fs::path> current_exe_path() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return err(ec.message());
  return p;
}

Result<fs::path> resource_dir() {
  auto exe = current_exe_path();
  if (!exe) return err(exe.error());
  if (!exe->has_parent_path()) return err("the executable has no folder");
  return exe->parent_path();
}

fs::path temp_dir() {
  std::error_code ec;
  fs::path p = fs::temp_directory_path(ec);
  // Falls back to /tmp when the standard library cannot find a temporary folder.
  return ec ? fs::path("/tmp") : p;
}

Result<fs::path> known_folder_path(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::RoamingAppData: return xdg_dir("XDG_DATA_HOME", ".local/share");
    case KnownFolder::LocalAppData: return xdg_dir("XDG_STATE_HOME", ".local/state");
  }
  return err("unknown folder");
}

}  // namespace kivo::platform
