/*
 * Builds and reads XDG desktop entries. desktop_exec_arg quotes and escapes one Exec argument, and
 * desktop_entry assembles the entry text from such arguments. read_desktop_entry loads a file with
 * GLib's key-file parser to recover its program and MIME types.
 */
#include "platform/glib/desktop_entry_linux.h"

#include <glib.h>

namespace kivo::platform {

std::string desktop_exec_arg(std::string_view arg) {
  static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  // An empty argument, or one holding any reserved character, is quoted. Double quote, backtick,
  // dollar and backslash get a backslash, and a percent is always doubled so it is not read as a
  // field code. Example: a b%c becomes "a b%%c".
  bool quote = arg.empty();
  std::string inner;
  for (char c : arg) {
    if (reserved.find(c) != std::string_view::npos) quote = true;
    if (c == '"' || c == '`' || c == '$' || c == '\\') inner += '\\';
    if (c == '%') inner += '%';
    inner += c;
  }
  std::string out = quote ? "\"" + inner + "\"" : inner;
  // The key file's escapes come on top.
  std::string escaped;
  // The key file's own escaping doubles each backslash again, so one backslash in the argument
  // ends up as four.
  for (char c : out) {
    if (c == '\\') escaped += "\\\\";
    else if (c == '\n') escaped += "\\n";
    else if (c == '\t') escaped += "\\t";
    else escaped += c;
  }
  return escaped;
}

std::string desktop_entry(std::string_view name, std::string_view exe, const std::vector<std::string>& args,
                          std::string_view field_code, const std::vector<std::string>& extra_lines) {
  std::string exec = desktop_exec_arg(exe);
  for (const auto& a : args) exec += " " + desktop_exec_arg(a);
  // The field code goes in unescaped so it stays a field code.
  if (!field_code.empty()) exec += " " + std::string(field_code);
  std::string out =
      "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + std::string(name) + "\nExec=" + exec + "\n";
  for (const auto& l : extra_lines) out += l + "\n";
  return out;
}

std::optional<DesktopEntryInfo> read_desktop_entry(const std::filesystem::path& file) {
  GKeyFile* kf = g_key_file_new();
  std::optional<DesktopEntryInfo> info;
  // A file that does not load gives none; one without Exec or MimeType gives empty fields.
  if (g_key_file_load_from_file(kf, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
    info.emplace();
    if (gchar* exec = g_key_file_get_string(kf, "Desktop Entry", "Exec", nullptr)) {
      gchar** argv = nullptr;
      // An Exec that shell parsing rejects leaves program empty.
      if (g_shell_parse_argv(exec, nullptr, &argv, nullptr) && argv[0] != nullptr) info->program = argv[0];
      g_strfreev(argv);
      g_free(exec);
    }
    gsize n = 0;
    if (gchar** types = g_key_file_get_string_list(kf, "Desktop Entry", "MimeType", &n, nullptr)) {
      for (gsize i = 0; i < n; ++i) info->mime_types.emplace_back(types[i]);
      g_strfreev(types);
    }
  }
  g_key_file_free(kf);
  return info;
}

}  // namespace kivo::platform
