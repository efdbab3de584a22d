#pragma once
// Merges Kivo's keys into one of the engine's ini settings files, leaving the engine's other lines in place.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/result.h"

namespace kivo::engine {

struct IniEntry {
  std::string section;  // without brackets
  std::string key;      // may hold backslashes, e.g. "WebUI\Port"
  std::string value;    // written as is
};

// (full name, value): the section, a backslash and the key.
using IniSetting = std::pair<std::string, std::string>;

// Section = text before the first backslash, key = the rest; a name without one goes to "Preferences".
std::vector<IniEntry> split_ini_key(const std::vector<IniSetting>& pairs);
// The defaults whose key begins no line (after leading white space) as key + "=", in any section.
std::vector<IniEntry> missing_ini_entries(const std::vector<IniEntry>& defaults, const std::vector<std::string>& lines);
// The lines without those that set one of the settings' keys, in any section.
std::vector<std::string> strip_ini_keys(const std::vector<std::string>& lines, const std::vector<IniEntry>& settings);
// Splits at line feeds; the carriage returns at a line's end go with it; a last empty piece is no line.
std::vector<std::string> split_ini_lines(std::string_view text);
// The merged file text: settings always written, defaults only when missing, the legal notice accepted.
std::string merge_ini_text(std::string_view text, const std::vector<IniSetting>& settings,
                           const std::vector<IniSetting>& defaults);
// The largest settings file of the engine that is merged.
inline constexpr std::size_t ENGINE_INI_LIMIT = 16 << 20;

// Reads (missing: empty), merges and rewrites the file; Kivo's keys always land. Lines that are not
// UTF-8 text stay byte for byte. A file that is no text at all (it holds a NUL byte) or cannot be read
// is kept beside as "<name>.unreadable" and written anew. Either is logged with the file's name.
Result<void> merge_engine_ini(const std::filesystem::path& file, const std::vector<IniSetting>& settings,
                              const std::vector<IniSetting>& defaults);
// The same for the file `file_name` in a checked folder, opened and replaced through its descriptor.
Result<void> merge_engine_ini(const platform::TrustedFolder& dir, std::string_view file_name,
                              const std::vector<IniSetting>& settings, const std::vector<IniSetting>& defaults);

}  // namespace kivo::engine
