#pragma once
// The application settings file "kivo-config.json" in the data root.
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kivo::engine {

inline constexpr const char* APP_CONFIG_FILE = "kivo-config.json";

// The settings object in folder; the empty object when the file is missing, unreadable or not a JSON object.
nlohmann::json read_app_config(const std::filesystem::path& folder);
// Sets one key and rewrites the file, keeping every other key. Failures are ignored.
void write_app_config_key(const std::filesystem::path& folder, std::string_view key, nlohmann::json value);

// Deeper values make a settings file unreadable: laid out with an indent per level, a few kilobytes of
// nesting would be written back as hundreds of megabytes.
inline constexpr int JSON_DEPTH_LIMIT = 64;

// Parses text as exactly one JSON value (white space around it allowed, no byte-order mark, objects and arrays
// nested at most JSON_DEPTH_LIMIT deep); discarded on error.
nlohmann::json parse_json_strict(std::string_view text);
// Keys sorted, two-space indent, no final line break; invalid UTF-8 in strings replaced.
std::string json_pretty_text(const nlohmann::json& value);
// The file's text: json_pretty_text, unless that would be larger than a settings file that is read
// (SETTINGS_FILE_LIMIT); then each member stands on its own line with its value in compact form.
std::string app_config_text(const nlohmann::json& cfg);

}  // namespace kivo::engine
