#include "engine/engine_port.h"

#include <thread>

#include "engine/engine_session.h"
#include "platform/net.h"

namespace kivo::engine {

std::uint16_t engine_port_from_url(std::string_view url) {
  while (url.ends_with('/')) url.remove_suffix(1);
  if (const auto colon = url.rfind(':'); colon != std::string_view::npos) url.remove_prefix(colon + 1);
  if (const auto slash = url.find('/'); slash != std::string_view::npos) url = url.substr(0, slash);
  if (url.starts_with('+')) url.remove_prefix(1);
  if (url.empty()) return ENGINE_WEBUI_PORT;
  unsigned long value = 0;
  for (const char c : url) {
    if (c < '0' || c > '9') return ENGINE_WEBUI_PORT;
    value = value * 10 + static_cast<unsigned long>(c - '0');
    if (value > 65535) return ENGINE_WEBUI_PORT;
  }
  return static_cast<std::uint16_t>(value);
}

bool wait_for_port(std::uint16_t port, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto conn = platform::tcp_connect(ENGINE_HOST, port)) return true;
    std::this_thread::sleep_for(ENGINE_PORT_POLL);
  }
  return false;
}

std::string engine_shutdown_request(std::string_view session) {
  std::string request(ENGINE_SHUTDOWN_REQUEST);
  // A value that could end the header line is never sent.
  if (session.empty() || session.find_first_of("\r\n;") != std::string_view::npos) return request;
  request.insert(request.size() - 2, std::string("Cookie: ") + ENGINE_SESSION_COOKIE + "=" + std::string(session) + "\r\n");
  return request;
}

void request_engine_shutdown(std::string_view session) {
  auto sock = platform::tcp_socket_new();
  if (!sock) return;
  if (!platform::tcp_connect_timeout(*sock, ENGINE_HOST, ENGINE_WEBUI_PORT, SHUTDOWN_IO_TIMEOUT)) return;
  (void)sock->set_send_timeout(SHUTDOWN_IO_TIMEOUT);
  const std::string request = engine_shutdown_request(session);
  std::string_view left = request;
  while (!left.empty()) {
    auto sent = sock->send(left);
    if (!sent || *sent == 0) break;
    left.remove_prefix(*sent);
  }
}

}  // namespace kivo::engine
