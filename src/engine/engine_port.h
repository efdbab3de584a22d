#pragma once
// The engine's local port: parsed from the base URL, waited for, and asked to shut down.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "manifest/engine_address.h"

namespace kivo::engine {

using manifest::ENGINE_BASE_URL;
using manifest::ENGINE_HOST;
using manifest::ENGINE_WEBUI_PORT;

inline constexpr std::chrono::milliseconds ENGINE_PORT_POLL{40};
inline constexpr std::chrono::milliseconds SHUTDOWN_IO_TIMEOUT{700};
inline constexpr std::chrono::seconds ENGINE_PORT_WAIT{30};
inline constexpr std::string_view ENGINE_SHUTDOWN_PATH = "/api/v2/app/shutdown";
// No body. The engine takes it only with the session cookie, which goes before the blank line.
inline const std::string ENGINE_SHUTDOWN_REQUEST =
    "POST " + std::string(ENGINE_SHUTDOWN_PATH) + " HTTP/1.1\r\nHost: " + std::string(ENGINE_HOST) + ":" +
    std::to_string(ENGINE_WEBUI_PORT) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// The request with "Cookie: SID=<session>" when there is a session.
std::string engine_shutdown_request(std::string_view session);

// The port after the URL's last ":" (up to a "/"); ENGINE_WEBUI_PORT when it is not a plain decimal port.
std::uint16_t engine_port_from_url(std::string_view url);
// True once a connection to ENGINE_HOST:port succeeds before the limit; tries every 40 ms. False at
// once when `give_up` (asked before each try) says so.
bool wait_for_port(std::uint16_t port, std::chrono::milliseconds limit, const std::function<bool()>& give_up = {});
// True when the engine's Web UI gives any answer to a request within `limit`.
bool engine_answers(std::chrono::milliseconds limit);
// Sends the shutdown request to the engine's Web UI without reading a reply; silent on every failure.
void request_engine_shutdown(std::string_view session = {});

}  // namespace kivo::engine
