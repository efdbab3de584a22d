#pragma once
// Which process holds a listening TCP port (internal to the Linux platform code).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::platform {

// The inodes of the sockets in a /proc/net/tcp (or tcp6) table that listen on `port` at an address a
// connection to 127.0.0.1 reaches: 127.0.0.1 or any address, and for IPv6 also ::ffff:127.0.0.1.
std::vector<std::uint64_t> loopback_listener_inodes(std::string_view table, std::uint16_t port);

// What is left to read on `fd`, up to a failed read: a /proc file of a process that ended after it was
// opened fails with ESRCH, and that process then simply owns nothing.
std::string read_to_end(int fd);

}  // namespace kivo::platform
