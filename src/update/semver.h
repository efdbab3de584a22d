#pragma once
// Semantic versions (SemVer 2.0): strict parsing and precedence. Build metadata is kept but never
// takes part in comparisons.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::update {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers; empty for a release
  std::string build;             // after "+", without it

  std::string to_string() const;
};

// The version, or none unless the whole text is a SemVer 2.0 version: no "v" prefix, no blanks, no
// leading zeros in numbers, numbers that fit 64 bits. Such a text holds only [0-9A-Za-z.+-].
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: numbers first, then a pre-release below its release, identifiers one by one
// (numeric ones by value and below alphanumeric ones, these by ASCII), fewer identifiers first.
std::strong_ordering semver_compare(const SemVer& a, const SemVer& b);

// Whether `offered` is a strict SemVer text that ranks above `running`.
bool is_newer_version(std::string_view offered, const SemVer& running);

}  // namespace kivo::update
