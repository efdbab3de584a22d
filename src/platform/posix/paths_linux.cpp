/*
 * Finds the per-user folders on Linux: the XDG base folders from their environment variables, with
 * defaults under the home folder, and application folders made by joining an identifier to one of
 * them. It also finds the running executable's folder and the temporary folder, and creates fresh
 * private folders. Most results are Result values, so a missing home folder reaches the caller as
 * an error rather than as a made-up path.
 */
#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "platform/posix/paths_linux.h"

namespace kivo::platform {
namespace fs = std::filesystem;

namespace {

// $HOME, else the password database's home folder.
Result<fs::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return fs::path(pw->pw_dir);
  return err("the home folder cannot be determined");
}

Result<fs::path> xdg_dir(const char* variable, const char* fallback) {
  // Only a value that starts with '/' counts; with XDG_CONFIG_HOME="cfg" and HOME=/home/u, the
  // result is /home/u/.config.
  if (const char* v = std::getenv(variable); v && *v == '/') return fs::path(v);
  auto home = home_dir();
  if (!home) return err(home.error());
  return *home / fallback;
}

Result<fs::path> joined(Result<fs::path> base, std::string_view identifier) {
  if (!base) return err(base.error());
  return *base / std::string(identifier);
}

}  // namespace

Result<fs::path> xdg_data_home() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }
Result<fs::path> xdg_config_home() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }
Result<fs::path> xdg_cache_home() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }
Result<fs::path> xdg_state_home() { return xdg_dir("XDG_STATE_HOME", ".local/state"); }

std::optional<fs::path> xdg_runtime_dir() {
  const char* v = std::getenv("XDG_RUNTIME_DIR");
  if (!v || *v != '/') return std::nullopt;
  // Only the user's own folder, and closed to everyone else besides (mode 0700): anything planted in
  // another one would be followed or read.
  if (folder_trust(v) != FolderTrust::Ours) return std::nullopt;
  struct stat st {};
  // The 07777 mask keeps the setuid, setgid and sticky bits, so a folder with mode 01700 is
  // refused just as one with 0755 is.
  if (::lstat(v, &st) != 0 || (st.st_mode & 07777) != 0700) return std::nullopt;
  return fs::path(v);
}

std::optional<fs::path> user_runtime_dir() { return xdg_runtime_dir(); }

Result<fs::path> current_exe_path() {
  // Read once: once the file is replaced by rename, the link reads "<path> (deleted)".
  static const Result<fs::path> at_start = []() -> Result<fs::path> {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return err(ec.message());
    return p;
  }();
  return at_start;
}

Result<fs::path> create_private_dir(const fs::path& parent, std::string_view prefix) {
  std::string tmpl = (parent / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp replaces the trailing XXXXXX in place and creates the folder with mode 0700, so
  // afterwards tmpl holds the real name: prefix "run-" gives something like <parent>/run-a1B2c3.
  if (mkdtemp(tmpl.data()) == nullptr) return err(std::strerror(errno));
  return fs::path(tmpl);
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
  // When no usable temporary folder is found from the environment, /tmp is returned instead of an
  // error.
  return ec ? fs::path("/tmp") : p;
}

Result<fs::path> known_folder_path(KnownFolder folder) {
  switch (folder) {
    case KnownFolder::RoamingAppData: return xdg_data_home();
    case KnownFolder::LocalAppData: return xdg_state_home();
  }
  // Reached only for a value outside the listed enumerators, such as one cast from an integer.
  return err("unknown folder");
}

Result<fs::path> app_config_dir(std::string_view identifier) { return joined(xdg_config_home(), identifier); }
Result<fs::path> app_local_data_dir(std::string_view identifier) { return joined(xdg_data_home(), identifier); }
Result<fs::path> app_cache_dir(std::string_view identifier) { return joined(xdg_cache_home(), identifier); }

}  // namespace kivo::platform
