/*
 * Round-trips base64_encode and base64_decode on the standard test vectors and on an input
 * spanning more than one encoder block, and checks that decoding refuses malformed text with
 * std::nullopt.
 */
#include "platform/common/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace kivo::platform {
namespace {

TEST(Base64, EncodesTheStandardVectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\x00\xfe", 3), "/wD+"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(base64_encode(bytes), text) << text;
    EXPECT_EQ(base64_decode(text), bytes) << text;
  }
}

// The encoder works in blocks of 48 MiB: a file larger than one block comes back whole.
TEST(Base64, ALargeInputAcrossTheEncodersBlocksRoundTrips) {
  // 3 << 24 is 48 MiB, so 48 MiB + 2 bytes is one block plus a remainder, and a length not
  // divisible by 3, so the final group is padded.
  std::string bytes((std::size_t{3} << 24) + 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  const std::string text = base64_encode(bytes);
  // Four characters for each started group of three bytes; (n + 2) / 3 rounds up, so 2 leftover
  // bytes still cost 4 characters.
  EXPECT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
  EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  EXPECT_EQ(base64_decode(text), bytes);
}

TEST(Base64, DecodingIsStrict) {
  // Missing padding, a pad hiding nonzero bits ("Zh=="), a trailing newline, a character outside
  // the alphabet and padding at the start are each refused.
  for (const char* text : {"Zg", "Zg=", "Zh==", "Zm9v\n", "Zm9v!", "=Zm9"})
    EXPECT_EQ(base64_decode(text), std::nullopt) << text;
}

}  // namespace
}  // namespace kivo::platform
