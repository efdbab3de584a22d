#pragma once
// Standard base64 with padding.
#include <string>
#include <string_view>

namespace kivo::platform {

std::string base64_encode(std::string_view bytes);

}  // namespace kivo::platform
