#pragma once
// Path text for the engine's settings, the page and scripts: "/" separators, no "//?/" prefix.
#include <filesystem>
#include <string>

namespace kivo::engine {

std::string path_to_forward_slashes(const std::filesystem::path& path);

}  // namespace kivo::engine
