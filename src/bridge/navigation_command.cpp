/*
 * Turns a navigation URL into a command by scanning the shared prefix table, and looks prefixes up
 * by kind.
 */
#include "bridge/navigation_command.h"

namespace kivo::bridge {

std::optional<NavigationCommand> parse_navigation_command(std::string_view url) {
  for (const auto& [kind, prefix] : NAVIGATION_COMMAND_PREFIXES) {
    // The payload views the caller's URL text and must not outlive it.
    if (url.starts_with(prefix)) return NavigationCommand{kind, url.substr(prefix.size())};
  }
  return std::nullopt;
}

std::string_view navigation_command_prefix(NavigationCommandKind kind) {
  for (const auto& [k, prefix] : NAVIGATION_COMMAND_PREFIXES) {
    if (k == kind) return prefix;
  }
  return {};
}

}  // namespace kivo::bridge
