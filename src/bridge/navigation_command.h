#pragma once
// The navigation commands (`NavigationCommand`): the page's requests to the shell, navigations of window
// "main" to "kivo-<word>:<payload>". The commands a page invokes by name are the IPC commands
// (ipc_commands.h).
#include <optional>
#include <string_view>

#include "bridge/bridge_protocol.h"

namespace kivo::bridge {

struct NavigationCommand {
  NavigationCommandKind kind;
  std::string_view payload;  // everything after the prefix's colon
};

// The command whose whole prefix (colon included) begins `url`, compared byte for byte.
std::optional<NavigationCommand> parse_navigation_command(std::string_view url);

// The prefix of a command, for example "kivo-open:".
std::string_view navigation_command_prefix(NavigationCommandKind kind);

}  // namespace kivo::bridge
