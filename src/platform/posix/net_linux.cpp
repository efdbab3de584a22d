/*
 * Opens a TCP connection to a numeric IPv4 address and port and returns a TcpStream that owns the
 * socket descriptor. Moving a stream hands the descriptor over and leaves -1 behind, so the
 * moved-from stream no longer closes it.
 */
#include "platform/net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace kivo::platform {

namespace {

Error sys_error() { return err(std::strerror(errno)); }

Result<sockaddr_in> ipv4_address(std::string_view ipv4, std::uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  const std::string text(ipv4);
  // inet_pton returns 1 only for dotted-quad text, so host names and malformed input such as
  // "1.2.3" fail here, before any socket is created.
  if (inet_pton(AF_INET, text.c_str(), &addr.sin_addr) != 1) return err("not an IPv4 address: " + text);
  return addr;
}

}  // namespace

TcpStream::TcpStream(TcpStream&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

void TcpStream::close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

Result<TcpStream> tcp_connect(std::string_view ipv4, std::uint16_t port) {
  auto addr = ipv4_address(ipv4, port);
  if (!addr) return err(addr.error());
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return sys_error();
  // The descriptor is wrapped at once so that the early return after a failed connect closes it.
  TcpStream sock(fd);
  int r;
  do {
    r = connect(sock.fd_, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return sys_error();
  return sock;
}

}  // namespace kivo::platform
