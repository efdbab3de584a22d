#pragma once
// Whole-file replacement that never leaves a file cut short.
#include <filesystem>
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

}  // namespace kivo::platform
