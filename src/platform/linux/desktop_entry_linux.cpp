/*
 * Builds the text of a desktop entry and quotes the executable and its arguments for the Exec key
 * in two layers: first the Exec quoting rules, then the key file's string escapes.
 */
#include "platform/linux/desktop_entry_linux.h"

namespace kivo::platform {

std::string desktop_exec_arg(std::string_view arg) {
  static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  // An empty argument is quoted so it still counts as one argument.
  bool quote = arg.empty();
  std::string inner;
  for (char c : arg) {
    if (reserved.find(c) != std::string_view::npos) quote = true;
    if (c == '"' || c == '`' || c == '$' || c == '\\') inner += '\\';
    // A literal percent sign is doubled so it is not read as a field code, e.g. "50%" becomes
    // "50%%".
    if (c == '%') inner += '%';
    inner += c;
  }
  std::string out = quote ? "\"" + inner + "\"" : inner;
  // The key file's escapes come on top.
  std::string escaped;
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
  if (!field_code.empty()) exec += " " + std::string(field_code);
  std::string out = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + std::string(name) + "\nExec=" + exec + "\n";
  for (const auto& l : extra_lines) out += l + "\n";
  return out;
}

}  // namespace kivo::platform
