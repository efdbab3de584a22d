#pragma once
// XDG desktop entries written by the autostart, deep-link and association services.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::platform {

// One argument of an Exec line, quoted and escaped as the desktop-entry format requires (also for the
// key file's own escapes).
std::string desktop_exec_arg(std::string_view arg);

// "[Desktop Entry]" text that starts `exe` with `args`, then `field_code` ("%u") when not empty.
std::string desktop_entry(std::string_view name, std::string_view exe, const std::vector<std::string>& args,
                          std::string_view field_code, const std::vector<std::string>& extra_lines);

// What an entry says about itself; none when it does not load.
struct DesktopEntryInfo {
  std::string program;                  // the first word of Exec, unquoted
  std::vector<std::string> mime_types;  // MimeType
};
std::optional<DesktopEntryInfo> read_desktop_entry(const std::filesystem::path& file);

}  // namespace kivo::platform
