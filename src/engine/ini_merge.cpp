/*
 * Merges fixed settings and defaults into the engine's ini text. The file is split into lines,
 * lines that set a fixed key are dropped, and defaults whose key has no line are kept. A legal
 * notice section is ensured, and each entry is inserted under its section's header.
 * merge_engine_ini reads the file through a checked folder, sets aside content that cannot be
 * merged, and replaces the file with merge_ini_text's output.
 */
#include "engine/ini_merge.h"

#include <algorithm>

#include "platform/common/text.h"
#include "platform/files.h"
#include "platform/log.h"

namespace kivo::engine {

namespace fs = std::filesystem;

namespace {

bool sets_key(std::string_view line, const std::string& key) {
  const std::string_view rest = platform::trim_start_unicode_space(line);
  // The key must be followed directly by '='. After leading spaces are trimmed, "WebUI\Port=1"
  // sets the key "WebUI\Port", but "WebUI\Port =1" and "WebUI\Port2=1" do not.
  return rest.size() > key.size() && rest.starts_with(key) && rest[key.size()] == '=';
}

bool is_header(std::string_view line, const std::string& header) {
  return platform::trim_unicode_space(line) == header;
}

}  // namespace

std::vector<IniEntry> split_ini_key(const std::vector<IniSetting>& pairs) {
  std::vector<IniEntry> out;
  out.reserve(pairs.size());
  for (const auto& [name, value] : pairs) {
    // Splits at the first backslash: "Preferences\WebUI\Port" gives section "Preferences" and key
    // "WebUI\Port". A name without a backslash goes to "Preferences".
    const auto slash = name.find('\\');
    if (slash == std::string::npos) {
      out.push_back({"Preferences", name, value});
    } else {
      out.push_back({name.substr(0, slash), name.substr(slash + 1), value});
    }
  }
  return out;
}

std::vector<IniEntry> missing_ini_entries(const std::vector<IniEntry>& defaults,
                                          const std::vector<std::string>& lines) {
  std::vector<IniEntry> out;
  for (const auto& d : defaults) {
    const bool present = std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return sets_key(l, d.key); });
    if (!present) out.push_back(d);
  }
  return out;
}

std::vector<std::string> strip_ini_keys(const std::vector<std::string>& lines, const std::vector<IniEntry>& settings) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    const bool ours =
        std::any_of(settings.begin(), settings.end(), [&](const auto& s) { return sets_key(line, s.key); });
    if (!ours) out.push_back(line);
  }
  return out;
}

std::vector<std::string> split_ini_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // Every carriage return at a line's end goes, also in a last line without a line feed: written
    // back before a line feed, one would be read as part of the line ending the next time.
    while (line.ends_with('\r')) line.remove_suffix(1);
    // A trailing piece with no line feed that is empty once its CRs go is dropped, so "a\r\n\r"
    // gives just "a". Empty lines between line feeds stay.
    if (lf == std::string_view::npos && line.empty()) break;
    lines.emplace_back(line);
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

std::string merge_ini_text(std::string_view text, const std::vector<IniSetting>& setting_pairs,
                           const std::vector<IniSetting>& default_pairs) {
  std::vector<std::string> lines = split_ini_lines(text);
  const auto settings = split_ini_key(setting_pairs);
  const auto defaults = split_ini_key(default_pairs);
  // Taken from the lines before stripping, so defaults are judged on the file as it was read.
  const auto missing = missing_ini_entries(defaults, lines);
  lines = strip_ini_keys(lines, settings);

  const std::string legal = "[LegalNotice]";
  if (std::none_of(lines.begin(), lines.end(), [&](const auto& l) { return is_header(l, legal); })) {
    // Appended at the end when no line is that header, so the engine's legal notice counts as
    // accepted.
    lines.push_back(legal);
    lines.push_back("Accepted=true");
  }

  std::vector<IniEntry> all = settings;
  all.insert(all.end(), missing.begin(), missing.end());
  std::vector<std::string> sections;
  // Sections keep the order of their first entry, with fixed settings before defaults.
  for (const auto& e : all) {
    if (std::find(sections.begin(), sections.end(), e.section) == sections.end()) sections.push_back(e.section);
  }
  for (const auto& section : sections) {
    const std::string header = "[" + section + "]";
    auto at = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return is_header(l, header); });
    std::size_t pos;
    if (at == lines.end()) {
      lines.push_back(header);
      pos = lines.size();
    } else {
      // Entries go right after the first matching header, or after a header added at the end, in
      // their listed order, because pos moves past each inserted line.
      pos = static_cast<std::size_t>(at - lines.begin()) + 1;
    }
    for (const auto& e : all) {
      if (e.section != section) continue;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(pos), e.key + "=" + e.value);
      ++pos;
    }
  }

  std::string out;
  // Every line ends with LF, so a CRLF file is written back with LF alone.
  for (const auto& l : lines) {
    out += l;
    out += '\n';
  }
  return out;
}

Result<void> merge_engine_ini(const std::filesystem::path& file, const std::vector<IniSetting>& settings,
                              const std::vector<IniSetting>& defaults) {
  // A name with no folder part is taken in the current folder.
  auto dir = platform::open_trusted_folder(file.has_parent_path() ? file.parent_path() : fs::path("."));
  if (!dir) return err(dir.error() + " (left unchanged)");
  return merge_engine_ini(*dir, file.filename().string(), settings, defaults);
}

Result<void> merge_engine_ini(const platform::TrustedFolder& dir, std::string_view file_name,
                              const std::vector<IniSetting>& settings, const std::vector<IniSetting>& defaults) {
  const fs::path file = dir.path() / std::string(file_name);
  const std::string name = platform::lossy_utf8(file.string());
  auto old = platform::read_file_in(dir, file_name, ENGINE_INI_LIMIT);
  // When the read failed and the name is not a regular file, nothing is changed.
  if (!old && !platform::regular_file_in(dir, file_name)) return err(old.error() + " (left unchanged)");
  std::string text;
  // Taken when the read failed on a regular file or the content holds a NUL byte. text stays
  // empty, so only the settings, defaults and legal notice are written.
  if (!old || (*old && (*old)->find('\0') != std::string::npos)) {
    // Nothing of it can be merged, and left as it is the engine would keep a password Kivo does not
    // know: it is kept beside and the file written anew. What was read is kept as a copy: the file
    // may be a link to the engine's own file, which the engine's start replaces.
    const std::string beside = std::string(file_name) + platform::UNREADABLE_SUFFIX;
    const auto kept = old ? platform::replace_file_in(dir, beside, **old, platform::FileAccess::Private)
                          : platform::rename_in(dir, file_name, beside);
    if (!kept) return err(kept.error() + " (left unchanged)");
    log::warn((old ? name + " is not a text file" : old.error()) + "; it is kept beside as " +
              platform::lossy_utf8(file.filename().string()) + platform::UNREADABLE_SUFFIX + " and written anew");
  } else if (*old) {
    text = std::move(**old);
    const auto lines = split_ini_lines(text);
    const auto odd =
        std::count_if(lines.begin(), lines.end(), [](const auto& l) { return !platform::is_valid_utf8(l); });
    // Such lines are only counted for the warning; the merge drops only lines that set a fixed
    // key.
    if (odd > 0)
      log::warn(
          name + ": " + std::to_string(odd) +
          (odd == 1 ? " line is not UTF-8 text and kept as it is" : " lines are not UTF-8 text and kept as they are"));
  }
  // In one step: a full disk never leaves the engine's file cut short.
  return platform::replace_file_in(dir, file_name, merge_ini_text(text, settings, defaults),
                                   platform::FileAccess::Private);
}

}  // namespace kivo::engine
