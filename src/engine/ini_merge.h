#pragma once
// Merges Kivo's keys into one of the engine's ini settings files, leaving the engine's other lines in place.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
// Reads (missing: empty), merges and rewrites the file. A file that exists but is not readable UTF-8
// text is left untouched and reported as an error, like a failed write.
Result<void> merge_engine_ini(const std::filesystem::path& file, const std::vector<IniSetting>& settings,
                              const std::vector<IniSetting>& defaults);

}  // namespace kivo::engine
