#pragma once
// One-way move of the engine profile from the data root into a newly configured data folder.
#include <filesystem>

#include "platform/result.h"

namespace kivo::engine {

// Copies source into target (created); links of every kind are copied as files, sockets are left out.
// Stops at the first error.
Result<void> copy_dir_recursive(const std::filesystem::path& source, const std::filesystem::path& target);
// Copies root/engine-profile to data_dir/engine-profile when the data folder differs from the root, the
// source is a folder and the target does not exist yet. Failures are logged; the source is never touched.
void migrate_engine_profile(const std::filesystem::path& root, const std::filesystem::path& data_dir);
// Paths compared component by component; "\" counts as "/", a trailing separator is ignored.
bool same_path_text(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace kivo::engine
