#pragma once
// IPv4 TCP connections that probe a local port, and who listens on it. HTTP goes through
// platform/http.h.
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

  void close();

 private:
  friend Result<TcpStream> tcp_connect(std::string_view, std::uint16_t);

  int fd_ = -1;
};

// A blocking connection to an IPv4 address literal such as "127.0.0.1"; no name is looked up.
Result<TcpStream> tcp_connect(std::string_view ipv4, std::uint16_t port);
// True when the process `pid` or one below it holds every socket that listens for connections to
// 127.0.0.1:port, and there is at least one: nobody else answers there.
bool loopback_port_owned_by(int pid, std::uint16_t port);

}  // namespace kivo::platform
