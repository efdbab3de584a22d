#pragma once
// The parts of the single-instance guard that both sides of a hand-over use: the second start's, which
// needs the system alone, and the running instance's (internal to the Linux platform code).
#include <sys/un.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/single_instance.h"

namespace kivo::platform {

// The largest hand-over, and the running instance's answers.
inline constexpr std::size_t MAX_HANDOVER = 1 << 20;
inline constexpr std::string_view HANDOVER_TAKEN = "taken\n";
inline constexpr std::string_view HANDOVER_CLOSING = "closing\n";
inline constexpr std::string_view HANDOVER_NO_ENGINE = "no engine\n";
inline constexpr std::string_view HANDOVER_REFUSED = "refused\n";
inline constexpr std::string_view HANDOVER_TOO_LARGE = "too large\n";

// False when the path does not fit a socket address.
bool fill_address(const std::filesystem::path& path, sockaddr_un& addr);
// Connects to a listening instance; -1 when none listens.
int connect_to(const sockaddr_un& addr);
bool send_all(int fd, std::string_view data);
// Takes the lock beside the socket under which a start decides whether it is the first (-1 when the
// lock file cannot be opened: the start goes on without it).
int lock_single_instance(const std::filesystem::path& socket);
// Hands this process's start over to the running instance on `fd` and ends the process: with 0 when
// the instance took it (naming the arguments `skipped` finds when that is all of them), else with 1
// and a message.
[[noreturn]] void hand_over_and_exit(int fd, const std::vector<std::string>& args, const SkippedArguments& skipped);

}  // namespace kivo::platform
