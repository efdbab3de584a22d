#pragma once
// File work relative to an open folder's descriptor, shared by the file helpers and the record folder.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/result.h"

namespace kivo::platform {

// One path component: not empty, ".", "..", and without "/" or NUL.
bool one_component(std::string_view name);
// Writes all of `data`: 0, or the errno of the failure.
int write_all(int fd, std::string_view data);
// Writes `data` to a new file in the folder `dir_fd` (shown as `dir`), flushes it to the disk and renames
// it over `name`; with `sync_folder` the folder is flushed too, so that the rename outlives a power cut.
Result<void> replace_file_at(int dir_fd, const std::filesystem::path& dir, const std::string& name,
                             std::string_view data, FileAccess access, bool sync_folder = true);
// `name` in the folder `dir_fd` (shown as `file`), never through a link: a regular file must be the
// user's own that no other account may write; none when nothing stands there. With `sole`, only a
// regular file with one link is read.
Result<std::optional<std::string>> read_own_at(int dir_fd, const std::filesystem::path& file, const std::string& name,
                                               std::size_t limit, bool sole = false);

}  // namespace kivo::platform
