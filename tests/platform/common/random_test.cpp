/*
 * random_hex(n) gives 2n lowercase hex digits. A hundred draws of 6 bytes must all differ, and n =
 * 0 gives the empty string.
 */
#include "platform/common/random.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// Six bytes are 48 random bits, so a repeat among 100 draws would point to a poor source and not
// to chance.
TEST(RandomHex, TwoLowercaseDigitsPerByteAndNoRepeats) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string hex = kivo::platform::random_hex(6);
    ASSERT_EQ(hex.size(), 12u);
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << hex;
    seen.insert(hex);
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(kivo::platform::random_hex(0), "");
}

}  // namespace
