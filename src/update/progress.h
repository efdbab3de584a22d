#pragma once
// The download percentage handed to the page for each received chunk.
#include <cstdint>
#include <optional>
#include <string>

namespace kivo::update {

// total / length x 100 in double precision, clamped to 0..4294967295 (NaN: 0), truncated; none
// without a length. Not capped at 100: a body longer than its Content-Length goes above it.
std::optional<std::uint32_t> UPDATE_PROGRESS_PERCENT(std::uint64_t total, std::optional<std::uint64_t> length);

// The value as the page's script reads it: decimal digits, or "null".
std::string progress_text(std::optional<std::uint32_t> percent);

}  // namespace kivo::update
