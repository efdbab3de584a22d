#pragma once
// The engine's local port: parsed from the base URL, waited for, and asked to shut down.
#include <chrono>
#include <cstdint>
#include <string_view>

namespace kivo::engine {

inline constexpr std::chrono::milliseconds ENGINE_PORT_POLL{40};
inline constexpr std::chrono::milliseconds SHUTDOWN_IO_TIMEOUT{700};
inline constexpr std::chrono::seconds ENGINE_PORT_WAIT{30};
// 98 bytes; no body, no credentials.
inline constexpr std::string_view ENGINE_SHUTDOWN_REQUEST =
    "POST /api/v2/app/shutdown HTTP/1.1\r\n"
    "Host: 127.0.0.1:8384\r\n"
    "Content-Length: 0\r\n"
    "Connection: close\r\n"
    "\r\n";

// The port after the URL's last ":" (up to a "/"); 8384 when it is not a plain decimal port.
std::uint16_t engine_port_from_url(std::string_view url);
// True once a connection to 127.0.0.1:port succeeds before the limit; tries every 40 ms.
bool wait_for_port(std::uint16_t port, std::chrono::milliseconds limit);
// Sends the shutdown request to 127.0.0.1:8384 without reading a reply; silent on every failure.
void request_engine_shutdown();

}  // namespace kivo::engine
