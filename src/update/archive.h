#pragma once
// Unpacking a downloaded .tar.gz into a folder, refusing every entry that would land outside it:
// absolute names, ".." components, links whose target leaves the tree, and special files.
#include <filesystem>
#include <string_view>

#include "platform/result.h"

namespace kivo::update {

// Unpacks the gzip-compressed tar in `bytes` into the existing folder `dest`. Modes keep their
// permission bits (without set-id bits); owners are not restored. On an error part of the tree may
// already be written; the caller removes `dest`.
Result<void> extract_tar_gz(std::string_view bytes, const std::filesystem::path& dest);

// Whether a relative entry name stays inside the tree: not empty, not absolute, no ".." component.
bool entry_name_is_safe(std::string_view name);
// Whether a symbolic link stored at `name` pointing at `target` resolves inside the tree: relative,
// with ".." only leading and never climbing above the tree.
bool link_target_is_safe(std::string_view name, std::string_view target);

}  // namespace kivo::update
