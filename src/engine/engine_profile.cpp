#include "engine/engine_profile.h"

#include "engine/engine_ini_value.h"
#include "engine/engine_port.h"
#include "engine/path_text.h"
#include "platform/files.h"

namespace kivo::engine {

namespace fs = std::filesystem;

namespace {

// Paths are the one kind of value that may hold characters the engine's reader would change.
std::string path_value(const fs::path& p) { return engine_ini_value(path_to_forward_slashes(p)); }

}  // namespace

std::vector<IniSetting> engine_ini_settings(const fs::path& profile, const EngineLogin& login, const AppLocation& app) {
  std::vector<IniSetting> s = {
      {"Preferences\\WebUI\\Enabled", "true"},
      {"Preferences\\WebUI\\Port", std::to_string(ENGINE_WEBUI_PORT)},
      // Every client signs in, local ones too: whoever drives the engine can make it run programs.
      {"Preferences\\WebUI\\LocalHostAuth", "true"},
      {"Preferences\\WebUI\\Username", engine_ini_value(login.username)},
      {"Preferences\\WebUI\\Password_PBKDF2", engine_ini_value(login.password_pbkdf2)},
      // The Web UI listens on loopback only, and admits no Host name at all (against DNS
      // rebinding): the engine matches names anywhere inside the Host header, so even "localhost"
      // would let "localhost.example.com" in. The address literal passes.
      {"Preferences\\WebUI\\Address", std::string(ENGINE_HOST)},
      {"Preferences\\WebUI\\ServerDomains", ""},
      {"Application\\FileLogger\\Enabled", "true"},
      {"Application\\FileLogger\\Backup", "true"},
      {"Application\\FileLogger\\DeleteOld", "true"},
      {"Application\\FileLogger\\MaxSizeBytes", "1048576"},
      {"Application\\FileLogger\\Age", "7"},
      {"Application\\FileLogger\\AgeType", "0"},
      {"Application\\FileLogger\\Path", path_value(profile.parent_path() / "logs")},
  };
  if (app.resource_dir) {
    const fs::path webui = *app.resource_dir / "webui";
    if (platform::is_regular_file_followed(webui / "private" / "index.html")) {
      s.push_back({"Preferences\\WebUI\\AlternativeUIEnabled", "true"});
      s.push_back({"Preferences\\WebUI\\RootFolder", path_value(webui)});
    }
    const fs::path python = *app.resource_dir / "python" / "python";
    if (platform::is_regular_file_followed(python)) {
      s.push_back({"Preferences\\Search\\pythonExecutablePath", path_value(python)});
    }
  }
  return s;
}

Result<void> write_engine_profile(const fs::path& profile, const EngineLogin& login, const AppLocation& app) {
  const fs::path config = profile / "Kivo" / "config";
  // The profile holds the engine's login and the user's torrents: the user's alone, with every folder
  // above it; its files are written through the checked folder.
  std::optional<platform::TrustedFolder> config_dir;
  for (const fs::path& dir : {profile, profile / "Kivo", config}) {
    auto made = platform::open_private_dir(dir);
    if (!made) return err("failed to write engine profile: " + made.error());
    config_dir = std::move(*made);
  }
  (void)platform::ensure_private_dir(profile.parent_path() / "logs");
  const auto settings = engine_ini_settings(profile, login, app);
  for (const char* name : ENGINE_PROFILE_FILES) {
    if (auto r = merge_engine_ini(*config_dir, name, settings, ENGINE_INI_DEFAULTS); !r)
      return err("failed to write engine profile: " + r.error());
  }
  return ok();
}

}  // namespace kivo::engine
