#pragma once
// Raw brotli streams, as the embedded web build stores its files.
#include <optional>
#include <string>
#include <string_view>

namespace kivo::platform {

// The decompressed bytes, or nothing when the stream is not valid brotli.
std::optional<std::string> brotli_decompress(std::string_view compressed);

}  // namespace kivo::platform
