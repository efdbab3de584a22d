#pragma once
// Where the single-instance guard listens, and the parts of the guard that both sides of a hand-over
// use (internal to the Linux platform code).
#include <sys/un.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/single_instance.h"

namespace kivo::platform {

// $XDG_RUNTIME_DIR/<identifier>.sock, else <temp>/<identifier>-<uid>/instance.sock in a folder only the
// user may enter.
std::filesystem::path single_instance_socket_path(std::string_view identifier);
// That path with its folder made ready; when someone else holds the temporary folder's name, the
// socket moves to <cache>/<identifier>/instance.sock. An error names the folders that cannot be used.
Result<std::filesystem::path> usable_single_instance_socket(std::string_view identifier);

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
