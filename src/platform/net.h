#pragma once
// IPv4 TCP client connections, and who listens on a local port.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/result.h"

namespace kivo::platform {

// A TCP socket; closed when dropped. Move-only.
class TcpStream {
 public:
  TcpStream() = default;
  explicit TcpStream(int fd) : fd_(fd) {}
  TcpStream(TcpStream&& other) noexcept;
  TcpStream& operator=(TcpStream&& other) noexcept;
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;
  ~TcpStream() { close(); }

  // Sends what the system takes in one go: the count of bytes sent (0 only for empty data).
  Result<std::size_t> send(std::string_view data);
  Result<void> set_send_timeout(std::chrono::milliseconds limit);
  void close();

 private:
  friend Result<TcpStream> tcp_connect(std::string_view, std::uint16_t);
  friend Result<void> tcp_connect_timeout(TcpStream&, std::string_view, std::uint16_t, std::chrono::milliseconds);

  int fd_ = -1;
};

// A blocking connection to an IPv4 address literal such as "127.0.0.1"; no name is looked up.
Result<TcpStream> tcp_connect(std::string_view ipv4, std::uint16_t port);
// A new, unconnected IPv4 TCP socket.
Result<TcpStream> tcp_socket_new();
// True when the process `pid` or one below it holds every socket that listens for connections to
// 127.0.0.1:port, and there is at least one: nobody else answers there.
bool loopback_port_owned_by(int pid, std::uint16_t port);

// Connects socket, giving up after limit.
Result<void> tcp_connect_timeout(TcpStream& socket, std::string_view ipv4, std::uint16_t port,
                                 std::chrono::milliseconds limit);

}  // namespace kivo::platform
