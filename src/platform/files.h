#pragma once
// Whole-file replacement that never leaves a file cut short, and never loses one it could not read.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace kivo::platform {

enum class FileAccess {
  Keep,     // the replaced file's permissions; a new file gets the usual ones for the user
  Private,  // readable and writable by the user alone
};

// Writes `data` to a new file in the folder of `file`, flushes it to the disk and renames it over
// `file`: a reader (or the next start after a crash or a full disk) finds the old content or the new,
// never a part. A link is followed and its target replaced; the link itself stays. On failure the old
// file is untouched and the temporary one removed.
Result<void> replace_file(const std::filesystem::path& file, std::string_view data,
                          FileAccess access = FileAccess::Keep);

// The bytes of a regular file (links followed) of at most `limit` bytes. Anything else (a folder, a
// FIFO, a device, a larger file) is an error, found without waiting on it.
Result<std::string> read_regular_file(const std::filesystem::path& file, std::size_t limit);

// A settings file that exists but could not be read is kept beside as "<name>.unreadable" (replacing
// an older one) before a write replaces it, so that no write destroys what it could not read.
Result<void> keep_unreadable(const std::filesystem::path& file);
inline constexpr const char* UNREADABLE_SUFFIX = ".unreadable";

}  // namespace kivo::platform
