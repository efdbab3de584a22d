#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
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

Result<std::size_t> TcpStream::send(std::string_view data) {
  ssize_t n;
  do {
    n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return sys_error();
  return static_cast<std::size_t>(n);
}

Result<void> TcpStream::set_send_timeout(std::chrono::milliseconds limit) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  if (setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0) return sys_error();
  return ok();
}

Result<TcpStream> tcp_socket_new() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return sys_error();
  return TcpStream(fd);
}

Result<TcpStream> tcp_connect(std::string_view ipv4, std::uint16_t port) {
  auto addr = ipv4_address(ipv4, port);
  if (!addr) return err(addr.error());
  auto sock = tcp_socket_new();
  if (!sock) return sock;
  int r;
  do {
    r = connect(sock->fd_, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return sys_error();
  return sock;
}

Result<void> tcp_connect_timeout(TcpStream& socket, std::string_view ipv4, std::uint16_t port,
                                 std::chrono::milliseconds limit) {
  auto addr = ipv4_address(ipv4, port);
  if (!addr) return err(addr.error());
  const int fd = socket.fd_;
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return sys_error();
  int r = connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
  if (r != 0 && errno != EINPROGRESS) return sys_error();
  if (r != 0) {
    pollfd p{fd, POLLOUT, 0};
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      r = poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
      if (r < 0 && errno == EINTR) continue;
      break;
    }
    if (r < 0) return sys_error();
    if (r == 0) return err("connection timed out");
    int so_error = 0;
    socklen_t len = sizeof so_error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &so_error, &len) != 0) return sys_error();
    if (so_error != 0) return err(std::strerror(so_error));
  }
  if (fcntl(fd, F_SETFL, flags) != 0) return sys_error();
  return ok();
}

}  // namespace kivo::platform
