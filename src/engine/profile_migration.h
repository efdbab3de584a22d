#pragma once
// One-way move of the engine profile from the data root into a newly configured data folder.
#include <filesystem>

#include "platform/result.h"

namespace kivo::engine {

// Copies source into target (created): folders and regular files, links as links (dangling ones
// too); sockets, FIFOs and devices are left out. Stops at the first error.
Result<void> copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& target);
// Copies from/engine-profile into data_dir/engine-profile.migrating and renames it into place when
// complete; on failure nothing of it is left in data_dir. The error text begins "data migration failed".
Result<void> copy_engine_profile(const std::filesystem::path& from, const std::filesystem::path& data_dir);
// Anything named engine-profile in the folder.
bool profile_present(const std::filesystem::path& data_dir);
// Copies root/engine-profile to data_dir/engine-profile when the data folder differs from the root, the
// source is a folder and the target does not exist yet. False when that copy failed (logged): the data
// folder then holds no profile, and the next start tries again. The source is never touched.
bool migrate_engine_profile(const std::filesystem::path& root, const std::filesystem::path& data_dir);
// Paths compared component by component; "\" counts as "/", a trailing separator is ignored.
bool same_path_text(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kivo::engine
