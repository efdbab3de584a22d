#include "update/progress.h"

#include <charconv>
#include <cmath>

namespace kivo::update {

std::optional<std::uint32_t> UPDATE_PROGRESS_PERCENT(std::uint64_t total, std::optional<std::uint64_t> length) {
  if (!length) return std::nullopt;
  double x = static_cast<double>(total) / static_cast<double>(*length) * 100.0;
  if (std::isnan(x) || x < 0) x = 0;
  if (x > 4294967295.0) x = 4294967295.0;
  return static_cast<std::uint32_t>(x);
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r' || value.back() == '\n'))
    value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  for (char c : value)
    if (c < '0' || c > '9') return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return n;
}

std::string progress_text(std::optional<std::uint32_t> percent) {
  return percent ? std::to_string(*percent) : "null";
}

}  // namespace kivo::update
