#pragma once
// The external-server file "kivo.json" in the data folder, used when no engine is started here.
#include <string>

#include "engine/app_location.h"

namespace kivo::engine {

inline constexpr const char* SERVER_URL_FILE = "kivo.json";
inline constexpr const char* DEFAULT_SERVER_URL = "http://127.0.0.1:8080";
// The file written when "kivo.json" is missing or unusable.
inline constexpr const char* DEFAULT_SERVER_URL_FILE_TEXT = "{\n  \"serverUrl\": \"http://127.0.0.1:8080\"\n}\n";

// The external server's base URL without trailing "/"; rewrites an unusable file with the default.
std::string read_server_url_file(const AppLocation& app = current_app_location());

}  // namespace kivo::engine
