/*
 * Turns a running byte count into the percentage the page shows, or none when the length is
 * unknown.
 */
#include "update/progress.h"

#include <cmath>

namespace kivo::update {

std::optional<std::uint32_t> UPDATE_PROGRESS_PERCENT(std::uint64_t total, std::optional<std::uint64_t> length) {
  if (!length) return std::nullopt;
  // Example: total 512 of length 1024 gives 50. Total 0 of length 0 gives NaN, which becomes 0,
  // and a positive total of length 0 gives infinity, which is clamped to the maximum.
  double x = static_cast<double>(total) / static_cast<double>(*length) * 100.0;
  if (std::isnan(x) || x < 0) x = 0;
  if (x > 4294967295.0) x = 4294967295.0;
  return static_cast<std::uint32_t>(x);
}

std::string progress_text(std::optional<std::uint32_t> percent) { return percent ? std::to_string(*percent) : "null"; }

}  // namespace kivo::update
