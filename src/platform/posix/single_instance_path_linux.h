#pragma once
// Where the single-instance guard listens (internal to the Linux platform code).
#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace kivo::platform {

// $XDG_RUNTIME_DIR/<identifier>.sock, else <temp>/<identifier>-<uid>/instance.sock in a folder only the
// user may enter.
std::filesystem::path single_instance_socket_path(std::string_view identifier);
// That path with its folder made ready; when someone else holds the temporary folder's name, the
// socket moves to <cache>/<identifier>/instance.sock. An error names the folders that cannot be used.
Result<std::filesystem::path> usable_single_instance_socket(std::string_view identifier);

}  // namespace kivo::platform
