#pragma once
// The engine profile's two settings files, rewritten before every engine start.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/app_location.h"
#include "engine/ini_merge.h"
#include "platform/result.h"

namespace kivo::engine {

inline constexpr const char* ENGINE_PROFILE_DIR = "engine-profile";
// Both in the profile's "Kivo/config" folder, in this order.
inline constexpr const char* ENGINE_PROFILE_FILES[] = {"Kivo.ini", "Kivo.conf"};

// The login the engine asks every client for, in the form its settings hold.
struct EngineLogin {
  std::string username;
  std::string password_pbkdf2;  // see engine_password_pbkdf2
};

// ENGINE_INI_SETTINGS: written on every start, for a profile inside the data folder.
std::vector<IniSetting> engine_ini_settings(const std::filesystem::path& profile, const EngineLogin& login,
                                            const AppLocation& app);
// Written only when the file has no line for the key, so a value the user chose stays. The engine
// itself leaves RSS off: feeds would never be fetched and rules never download.
inline const std::vector<IniSetting> ENGINE_INI_DEFAULTS = {
    {"BitTorrent\\Session\\IgnoreSlowTorrentsForQueueing", "true"},
    {"RSS\\Session\\EnableProcessing", "true"},
    {"RSS\\AutoDownloader\\EnableProcessing", "true"},
};

// Merges the settings into both files, in folders that are the user's alone. An error names what could
// not be written; the engine must not start on that profile then.
Result<void> write_engine_profile(const std::filesystem::path& profile, const EngineLogin& login,
                                  const AppLocation& app = current_app_location());

}  // namespace kivo::engine
