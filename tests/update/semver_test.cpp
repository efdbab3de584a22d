/*
 * Checks parse_semver, semver_compare, SemVer::to_string and is_newer_version against Semantic
 * Versioning 2.0.0. Each text in a chain must compare below the next one, and above it when the
 * order is swapped. Build metadata must survive in the text but play no part in ordering. Parsing
 * must refuse leading zeros, empty identifiers, stray characters and core numbers past 64 bits.
 */
#include "update/semver.h"

#include <gtest/gtest.h>

namespace kivo::update {
namespace {

SemVer v(const char* text) {
  auto parsed = parse_semver(text);
  EXPECT_TRUE(parsed) << text;
  // A text that fails to parse becomes a default SemVer, so the comparison expectations still run.
  return parsed.value_or(SemVer{});
}

TEST(SemVer, PrecedenceFollowsTheChainOfSemVer2) {
  // The steps cover each rule. A pre-release ranks below its release, and numeric identifiers rank
  // below alphanumeric ones. Numbers compare by value, so 2 ranks below 11 and 0.4.0 below 0.10.0.
  // A longer identifier list wins when the shared part is equal.
  const char* chain[] = {"0.3.45",
                         "0.3.46-alpha",
                         "0.3.46-alpha.1",
                         "0.3.46-alpha.beta",
                         "0.3.46-beta",
                         "0.3.46-beta.2",
                         "0.3.46-beta.11",
                         "0.3.46-rc.1",
                         "0.3.46",
                         "0.4.0",
                         "0.10.0",
                         "1.0.0",
                         "18446744073709551615.0.0"};
  for (size_t i = 0; i + 1 < std::size(chain); ++i) {
    EXPECT_EQ(semver_compare(v(chain[i]), v(chain[i + 1])), std::strong_ordering::less)
        << chain[i] << " < " << chain[i + 1];
    EXPECT_EQ(semver_compare(v(chain[i + 1]), v(chain[i])), std::strong_ordering::greater) << chain[i + 1];
  }
}

TEST(SemVer, BuildMetadataTakesNoPartInPrecedence) {
  // Equal, not less or greater: two versions that differ only in build metadata have the same
  // precedence.
  EXPECT_EQ(semver_compare(v("1.2.3+build.5"), v("1.2.3")), std::strong_ordering::equal);
  EXPECT_EQ(semver_compare(v("1.2.3-rc.1+a"), v("1.2.3-rc.1+b")), std::strong_ordering::equal);
  EXPECT_EQ(v("1.2.3-rc.1+exp.sha.5114f85").to_string(), "1.2.3-rc.1+exp.sha.5114f85");
  // A pre-release identifier with a very long number still ranks by value.
  EXPECT_EQ(semver_compare(v("1.0.0-99999999999999999999999"), v("1.0.0-100000000000000000000000")),
            std::strong_ordering::less);
}

TEST(SemVer, AcceptsOnlyStrictVersionTexts) {
  for (const char* good : {"0.0.0", "1.2.3", "1.2.3-0", "1.2.3-0a", "1.2.3-x-y.z", "1.2.3+001", "1.2.3-rc.1+build.01"})
    EXPECT_TRUE(parse_semver(good)) << good;
  // 18446744073709551616 is one past the uint64 maximum that the chain accepts. So core numbers
  // are bounded at 64 bits, while the long pre-release numbers above are not.
  for (const char* bad : {"",
                          "1",
                          "1.2",
                          "1.2.3.4",
                          "v1.2.3",
                          " 1.2.3",
                          "1.2.3 ",
                          "01.2.3",
                          "1.02.3",
                          "1.2.03",
                          "1.2.3-",
                          "1.2.3+",
                          "1.2.3-01",
                          "1.2.3-a..b",
                          "1.2.3-a.",
                          "1.2.3+a..b",
                          "-1.2.3",
                          "1.2.3-é",
                          "1.2.3';rm -rf ~;'",
                          "1.2.3$(id)",
                          "1.2.3\n",
                          "1.2.3-a/b",
                          "1.2.3_4",
                          "18446744073709551616.0.0",
                          "1..3",
                          "1.2.x"})
    EXPECT_FALSE(parse_semver(bad)) << bad;
}

// A pre-release of the running version ranks below it, and a text that does not parse is never
// newer.
TEST(SemVer, NewerMeansStrictAndAboveTheRunningVersion) {
  const SemVer running = v("0.3.45");
  EXPECT_TRUE(is_newer_version("0.3.46", running));
  EXPECT_TRUE(is_newer_version("0.3.46-beta.1", running));
  EXPECT_FALSE(is_newer_version("0.3.45", running));
  EXPECT_FALSE(is_newer_version("0.3.45+rebuild", running));
  EXPECT_FALSE(is_newer_version("0.3.45-rc.9", running));
  EXPECT_FALSE(is_newer_version("0.3.44", running));
  EXPECT_FALSE(is_newer_version("9.9.9'", running));
}

}  // namespace
}  // namespace kivo::update
