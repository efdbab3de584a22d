#pragma once
// UTF-8 text helpers shared by the engine host.
#include <string>
#include <string_view>

namespace kivo::engine {

bool is_valid_utf8(std::string_view text);
// The text with each invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);
// The scalar values of valid UTF-8 text; each invalid byte gives U+FFFD.
std::u32string utf8_code_points(std::string_view text);
// Without leading / leading and trailing Unicode White_Space characters. Invalid UTF-8 is not white space.
std::string_view trim_start_unicode_space(std::string_view text);
std::string_view trim_unicode_space(std::string_view text);

}  // namespace kivo::engine
