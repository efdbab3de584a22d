#pragma once
// UTF-8 text helpers.
#include <string>
#include <string_view>

namespace kivo::platform {

// The scalar value at the start of `text` and its byte length in `length`; length 0 when the text
// does not begin with a valid UTF-8 sequence (or is empty).
char32_t decode_utf8(std::string_view text, std::size_t& length);
bool is_valid_utf8(std::string_view text);
// The text with each byte that does not begin a valid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);
// The scalar values of valid UTF-8 text; each invalid byte gives U+FFFD.
std::u32string utf8_code_points(std::string_view text);
// Without leading / leading and trailing Unicode White_Space characters. Invalid UTF-8 is not white space.
std::string_view trim_start_unicode_space(std::string_view text);
std::string_view trim_unicode_space(std::string_view text);

// The text with the ASCII letters A to Z in lower case; every other byte as it is.
std::string ascii_lowercase(std::string_view text);

}  // namespace kivo::platform
