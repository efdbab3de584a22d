#pragma once
// Installing an update package over the program folder: the package is unpacked into a staging
// folder inside the program folder (same file system), must hold every file of INSTALLATION_FILES,
// and then each of its
// top-level entries takes the place of the old one by rename, the old one moved to a backup. Any
// failure moves everything back. The data folder is never touched.
#include <array>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

#include "platform/result.h"

namespace kivo::update {

// The files an installation cannot run without, each a regular file: a package that lacks one is
// refused, so that no new program ever runs beside an old module or without its engine or page.
inline constexpr std::array<std::string_view, 6> INSTALLATION_FILES{
    "kivo",          "libkivo-shell.so", "engine/kivo-engine", "webui/private/index.html", "webui/public/index.html",
    "python/python3"};

using RenameFn =
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& ec)>;

// `rename` is std::filesystem::rename unless a test replaces it.
Result<void> install_package(std::string_view package, const std::filesystem::path& program_dir,
                             const RenameFn& rename = {});

}  // namespace kivo::update
