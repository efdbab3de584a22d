#pragma once
// Decoding of navigation-command payloads.
#include <optional>
#include <string>
#include <string_view>

namespace kivo::shell {

// Percent-decodes `text`. None when a "%" with two more bytes is not followed by two hex digits,
// or when the result is not UTF-8. A "%" among the last two bytes stays as it is; "+" stays "+".
std::optional<std::string> percent_decode(std::string_view text);

// The payload behind its first ":" (the whole payload when it has none).
std::string_view after_first_colon(std::string_view payload);
// The payload behind its last ":" (the whole payload when it has none).
std::string_view after_last_colon(std::string_view payload);

// `path` when it exists, else its nearest existing ancestor; none when no ancestor exists.
std::optional<std::string> nearest_existing_path(std::string_view path);

}  // namespace kivo::shell
