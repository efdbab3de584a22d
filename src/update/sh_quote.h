#pragma once
// Text as one word for the POSIX shell.
#include <string>
#include <string_view>

namespace kivo::update {

// Single quotes around, each "'" inside written as '\'' ; every other byte stands as it is.
std::string sh_single_quote(std::string_view text);

}  // namespace kivo::update
