#pragma once
// Standard base64 (RFC 4648 alphabet with "+" and "/") with padding.
#include <optional>
#include <string>
#include <string_view>

namespace kivo::platform {

std::string base64_encode(std::string_view bytes);
// Strict: the padding must be there, no other character is allowed and the bits after the last
// whole byte must be zero.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace kivo::platform
