/*
 * Checks UPDATE_PROGRESS_PERCENT, which maps the bytes received and an optional Content-Length to
 * an optional percent within the uint32 range. It also checks progress_text, which renders that
 * percent as digits or as null.
 */
#include "update/progress.h"

#include <gtest/gtest.h>

#include <limits>

namespace kivo::update {
namespace {

TEST(UpdateProgress, PercentOfEachChunk) {
  constexpr auto MAX64 = std::numeric_limits<std::uint64_t>::max();
  const struct {
    std::uint64_t total;
    std::optional<std::uint64_t> length;
    // Nullopt comes only when no length is known; every length, zero included, gives a value.
    std::optional<std::uint32_t> percent;
  } cases[] = {
      {10, std::nullopt, std::nullopt},  // no Content-Length
      {0, 100, 0},
      {50, 100, 50},
      {100, 100, 100},
      {150, 100, 150},          // a body longer than announced
      {1, 0, 4294967295u},      // infinity, clamped
      {0, 0, 0},                // NaN
      {MAX64, 1, 4294967295u},  // far above the range
      {1, 3, 33},               // truncated toward zero
      {2, 3, 66},
      {MAX64, MAX64, 100},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UPDATE_PROGRESS_PERCENT(c.total, c.length), c.percent)
        << c.total << "/" << (c.length ? std::to_string(*c.length) : "none");
  }
  EXPECT_EQ(progress_text(std::nullopt), "null");
  EXPECT_EQ(progress_text(0), "0");
  // The uint32 maximum prints in full, as an unsigned number.
  EXPECT_EQ(progress_text(4294967295u), "4294967295");
}

}  // namespace
}  // namespace kivo::update
