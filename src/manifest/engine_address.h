#pragma once
// Where the engine's Web UI listens: loopback only, on a fixed port. The main window's grant names
// it, and the engine host starts the engine there.
#include <cstdint>
#include <string>
#include <string_view>

namespace kivo::manifest {

inline constexpr std::string_view ENGINE_HOST = "127.0.0.1";
inline constexpr std::uint16_t ENGINE_WEBUI_PORT = 8384;
inline const std::string ENGINE_BASE_URL =
    "http://" + std::string(ENGINE_HOST) + ":" + std::to_string(ENGINE_WEBUI_PORT);

}  // namespace kivo::manifest
