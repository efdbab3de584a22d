#pragma once
// Where the single-instance guard listens (internal to src/platform/linux/).
#include <filesystem>
#include <string_view>

namespace kivo::platform {

// $XDG_RUNTIME_DIR/<identifier>.sock, else <temp>/<identifier>-<uid>/instance.sock in a folder only the
// user may enter.
std::filesystem::path single_instance_socket_path(std::string_view identifier);

}  // namespace kivo::platform
