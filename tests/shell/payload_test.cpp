/*
 * Tests the helpers that read command payloads: percent decoding, taking the text after the first
 * or last colon, and finding the nearest existing path for open and reveal. Each case lists its
 * input beside the result it expects, where nullopt marks a payload that must be refused.
 */
#include "shell/payload.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace kivo::shell {
namespace {

TEST(PercentDecode, Cases) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  // A bad hex digit, or decoded bytes that are not valid UTF-8, refuse the whole payload. A '%'
  // with fewer than two bytes after it stays literal, and '+' is never turned into a space.
  const Case cases[] = {
      {"%41", "A"},
      {"%c3%a9", "\xC3\xA9"},
      {"%C3%A9", "\xC3\xA9"},
      {"%zz", std::nullopt},
      {"%4z", std::nullopt},
      {"%ff", std::nullopt},  // a lone byte that is not UTF-8
      {"%C3", std::nullopt},  // a cut-off sequence
      {"ab%4", "ab%4"},       // "%" among the last two bytes stays
      {"ab%", "ab%"},
      {"a+b", "a+b"},
      {"", ""},
      {"%2Fhome%2Fu%2F%ED%86%A0.txt", "/home/u/토.txt"},
      {"%00", std::string("\0", 1)},
      {"100%25", "100%"},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

TEST(PayloadColons, FirstAndLast) {
  // The first colon splits off the clock, so a path keeps any colons of its own; text with no
  // colon comes back whole.
  EXPECT_EQ(after_first_colon("123:/a:b"), "/a:b");
  EXPECT_EQ(after_first_colon("/a"), "/a");
  EXPECT_EQ(after_last_colon("123:sleep"), "sleep");
  // A colon at the very end leaves an empty value.
  EXPECT_EQ(after_last_colon("123:"), "");
  EXPECT_EQ(after_last_colon("1"), "1");
}

class NearestExistingPath : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("kivo-nearest-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(root_ / "dir");
    std::ofstream(root_ / "dir" / "file.txt") << "x";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::string at(const std::string& rel) const { return (root_ / rel).string(); }
  std::filesystem::path root_;
};

TEST_F(NearestExistingPath, ExistingOrNearestAncestor) {
  EXPECT_EQ(nearest_existing_path(at("dir/file.txt")), at("dir/file.txt"));
  EXPECT_EQ(nearest_existing_path(at("dir")), at("dir"));
  // Missing parts are dropped from the end until a part exists, however many of them there are.
  EXPECT_EQ(nearest_existing_path(at("dir/gone.txt")), at("dir"));
  EXPECT_EQ(nearest_existing_path(at("dir/gone/deeper/x.bin")), at("dir"));
  // A trailing slash on a missing folder still leads back to its existing parent.
  EXPECT_EQ(nearest_existing_path(at("dir/gone/")), at("dir"));
  EXPECT_EQ(nearest_existing_path("/"), "/");
}

TEST_F(NearestExistingPath, NoneWithoutAnExistingAncestor) {
  // The walk upward ends at the first part of a relative path and never reaches the current
  // directory, so a path whose top does not exist gives no result.
  EXPECT_EQ(nearest_existing_path("kivo-no-such-top/x/y"), std::nullopt);
  EXPECT_EQ(nearest_existing_path(""), std::nullopt);
}

}  // namespace
}  // namespace kivo::shell
