/*
 * Reads and edits the user's mimeapps.list. load_mimeapps keeps the raw text only after GLib's
 * key-file parser accepts it, and default_application looks a type up through that parser.
 * set_default_applications edits the text line by line, so comments, order and other groups
 * survive. It writes the file only when a line changed, and refreshes the kept text only after the
 * write succeeds.
 */
#include "platform/glib/mimeapps_linux.h"

#include <glib.h>

#include <string_view>
#include <system_error>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/posix/paths_linux.h"

namespace kivo::platform {
namespace {

constexpr std::string_view DEFAULTS_GROUP = "[Default Applications]";

// Frees the error; a null error reads as unknown error.
std::string take_message(GError* error) {
  std::string why = error != nullptr ? error->message : "unknown error";
  if (error != nullptr) g_error_free(error);
  return why;
}

// A carriage return is trimmed only at the end, for files with CRLF lines.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A final newline yields no empty last line, and empty text yields none. Rejoining adds a newline
// after each line, so a rewritten file always ends in one.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool is_group(std::string_view line) { return trim(line).starts_with('['); }
bool is_key_line(std::string_view line) {
  const auto t = trim(line);
  // Blank lines, comments and group headers are not key lines.
  return !t.empty() && t.front() != '#' && !t.starts_with('[');
}
// The key of a "key=value" line.
std::string_view key_of(std::string_view line) {
  const auto eq = line.find('=');
  // A line without an equals sign has an empty key.
  return eq == std::string_view::npos ? std::string_view() : trim(line.substr(0, eq));
}

}  // namespace

Result<MimeApps> load_mimeapps() {
  auto config = xdg_config_home();
  if (!config) return err(config.error());
  MimeApps m{*config / "mimeapps.list", {}};
  gchar* text = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(m.file.c_str(), &text, &length, &error)) {
    // A missing file is no error: the result has the path to create and empty text.
    if (g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT)) {
      g_error_free(error);
      return m;
    }
    const std::string why = "left " + m.file.string() + " as it is, since it cannot be read: " + take_message(error);
    log::warn(why);
    return err(why);
  }
  m.text.assign(text, length);
  g_free(text);
  GKeyFile* kf = g_key_file_new();
  // The parse is only a check. The original bytes stay in text, so later edits start from them.
  const gboolean loaded = g_key_file_load_from_data(kf, m.text.data(), m.text.size(), G_KEY_FILE_NONE, &error);
  g_key_file_free(kf);
  if (!loaded) {
    const std::string why = "left " + m.file.string() + " as it is, since it does not load: " + take_message(error);
    log::warn(why);
    return err(why);
  }
  return m;
}

std::optional<std::string> default_application(const MimeApps& mimeapps, const std::string& type) {
  GKeyFile* kf = g_key_file_new();
  std::optional<std::string> value;
  if (g_key_file_load_from_data(kf, mimeapps.text.data(), mimeapps.text.size(), G_KEY_FILE_NONE, nullptr)) {
    // The group name is the header without its brackets.
    const std::string group(DEFAULTS_GROUP.substr(1, DEFAULTS_GROUP.size() - 2));
    if (gchar* now = g_key_file_get_string(kf, group.c_str(), type.c_str(), nullptr)) {
      value = now;
      g_free(now);
    }
  }
  g_key_file_free(kf);
  return value;
}

Result<void> set_default_applications(MimeApps& mimeapps, const std::vector<std::string>& types,
                                      const std::string& desktop_id) {
  std::vector<std::string> lines = split_lines(mimeapps.text);
  const std::vector<std::string> before = lines;
  for (const auto& type : types) {
    const std::string wanted = type + "=" + desktop_id;
    std::size_t group = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (trim(lines[i]) == DEFAULTS_GROUP) group = i;  // the last one wins, as when the file is read
    if (group == lines.size()) {
      // With no group yet, one is appended with the entry under it, after a blank line unless the
      // text is empty or already ends in one.
      if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
      lines.emplace_back(DEFAULTS_GROUP);
      lines.push_back(wanted);
      continue;
    }
    std::size_t last_key = group;
    bool found = false;
    // Every line keyed by the type is rewritten. last_key tracks the group's last key line, so a
    // new entry goes right after it, before trailing blanks or comments. Example: with a header at
    // 3, keys at 4 and 5 and a blank at 6, the entry is inserted at 6.
    for (std::size_t i = group + 1; i < lines.size() && !is_group(lines[i]); ++i) {
      if (!is_key_line(lines[i])) continue;
      last_key = i;
      if (key_of(lines[i]) == type) {
        lines[i] = wanted;
        found = true;
      }
    }
    if (!found) lines.insert(lines.begin() + static_cast<long>(last_key) + 1, wanted);
  }
  // A file already naming desktop_id for every type is not rewritten.
  if (lines == before) return ok();
  std::string after;
  for (const auto& l : lines) after += l + "\n";
  std::error_code ec;
  std::filesystem::create_directories(mimeapps.file.parent_path(), ec);
  // On failure the kept text still matches the file.
  if (auto written = replace_file(mimeapps.file, after); !written) return written;
  mimeapps.text = std::move(after);
  return ok();
}

}  // namespace kivo::platform
