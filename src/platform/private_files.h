#pragma once
// Files only the current user can reach, in folders no other user can plant entries in.
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/paths.h"
#include "platform/result.h"

namespace kivo::platform {

// The user's own runtime folder: user_runtime_dir in platform/paths.h.

// Creates or truncates the file `name` (one path component) in `dir` and writes all of `bytes`.
// `dir` is created with its parents when missing; it must be a folder of this user, not a link,
// and loses any access of others. The file itself is never opened through a link.
Result<std::filesystem::path> write_private_file(const std::filesystem::path& dir, std::string_view name,
                                                 std::string_view bytes);

}  // namespace kivo::platform
