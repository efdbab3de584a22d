/*
 * Handles the engine's local port. It reads the port from a base URL, polls until a TCP connection
 * succeeds, and checks that the Web UI answers. It also sends a bodyless shutdown POST, carrying
 * the session cookie when one is known.
 */
#include "engine/engine_port.h"

#include <thread>
#include <vector>

#include "engine/engine_session.h"
#include "platform/http.h"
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
    // Checked after each digit, so a long run of digits stops at the first value past 65535,
    // before it can overflow.
    if (value > 65535) return ENGINE_WEBUI_PORT;
  }
  return static_cast<std::uint16_t>(value);
}

bool wait_for_port(std::uint16_t port, std::chrono::milliseconds limit, const std::function<bool()>& give_up) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // give_up is asked before each connect, so a caller can end the wait before the deadline.
    if (give_up && give_up()) return false;
    if (auto conn = platform::tcp_connect(ENGINE_HOST, port)) return true;
    std::this_thread::sleep_for(ENGINE_PORT_POLL);
  }
  return false;
}

std::string engine_shutdown_request(std::string_view session) {
  std::vector<std::string> headers;
  // A value that could end the header line is never sent.
  if (!session.empty() && session.find_first_of("\r\n;") == std::string_view::npos)
    headers.push_back(std::string("Cookie: ") + ENGINE_SESSION_COOKIE + "=" + std::string(session));
  return platform::http_message_without_body("POST", ENGINE_BASE_URL + std::string(ENGINE_SHUTDOWN_PATH), headers);
}

bool engine_answers(std::chrono::milliseconds limit) {
  platform::HttpRequest request;
  request.url = ENGINE_BASE_URL + "/api/v2/app/version";
  // The engine listens on loopback, so the request goes straight there, not through a proxy.
  request.use_proxy = false;
  request.connect_timeout = limit;
  request.timeout = limit;
  return platform::http_request(request).ok();
}

void request_engine_shutdown(std::string_view session) {
  (void)platform::http_send_without_reply(ENGINE_BASE_URL, engine_shutdown_request(session), SHUTDOWN_IO_TIMEOUT);
}

}  // namespace kivo::engine
