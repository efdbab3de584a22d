/*
 * Parses SemVer text strictly and ranks versions by precedence. `parse_semver` splits off the
 * build metadata at "+", then the pre-release at the first "-", then reads the three numbers of
 * the core with `parse_number`. `parse_identifiers` checks both dotted tails. `semver_compare`
 * compares the numbers first, then the pre-release identifiers through `compare_identifier`, and
 * never looks at the build. `is_newer_version` combines the parse with the comparison.
 */
#include "update/semver.h"

#include <charconv>

namespace kivo::update {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) { return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-'; }
bool all_digits(std::string_view s) {
  for (char c : s)
    if (!is_digit(c)) return false;
  return true;
}

// A numeric identifier of the version core: digits, no leading zero, fits 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view s) {
  // "007" is rejected for its leading zero, "0" is accepted, and a 20-digit value above the 64-bit
  // maximum fails in `from_chars` with an out-of-range error.
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Dot-separated non-empty identifiers of [0-9A-Za-z-]; numeric ones of a pre-release have no
// leading zero.
std::optional<std::vector<std::string>> parse_identifiers(std::string_view s, bool pre_release) {
  std::vector<std::string> out;
  // An empty text, a doubled dot ("a..b") and a trailing dot ("a.") all yield an empty identifier
  // and so fail.
  while (true) {
    const auto dot = s.find('.');
    const std::string_view id = s.substr(0, dot);
    if (id.empty()) return std::nullopt;
    for (char c : id)
      if (!is_ident_char(c)) return std::nullopt;
    // Only pre-release identifiers reject leading zeros, so build metadata "+001" parses while
    // pre-release "-01" does not.
    if (pre_release && id.size() > 1 && id[0] == '0' && all_digits(id)) return std::nullopt;
    out.emplace_back(id);
    if (dot == std::string_view::npos) return out;
    s.remove_prefix(dot + 1);
  }
}

// Numeric identifiers compare by length and then by digits, so "9" ranks below "10". Any numeric
// identifier ranks below an alphanumeric one, and alphanumeric ones compare byte by byte.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool an = all_digits(a), bn = all_digits(b);
  if (an && bn) {
    // No leading zeros, so the longer number is the larger one.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::string SemVer::to_string() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (size_t i = 0; i < pre.size(); ++i) s += (i == 0 ? "-" : ".") + pre[i];
  if (!build.empty()) s += "+" + build;
  return s;
}

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view rest = text;
  std::string_view build;
  // The "+" is split off first because build metadata may itself contain "-" (for example
  // "1.0.0+build-5"), which would otherwise be taken as the start of a pre-release.
  if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
    build = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    if (!parse_identifiers(build, false)) return std::nullopt;
  }
  if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
    auto pre = parse_identifiers(rest.substr(dash + 1), true);
    if (!pre) return std::nullopt;
    v.pre = std::move(*pre);
    rest = rest.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    const auto dot = rest.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    const auto n = parse_number(rest.substr(0, dot));
    if (!n) return std::nullopt;
    *parts[i] = *n;
    rest = i < 2 ? rest.substr(dot + 1) : std::string_view();
  }
  v.build = std::string(build);
  return v;
}

std::strong_ordering semver_compare(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release ranks above its pre-releases.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  for (size_t i = 0; i < a.pre.size() && i < b.pre.size(); ++i)
    if (auto c = compare_identifier(a.pre[i], b.pre[i]); c != 0) return c;
  // When every shared identifier is equal, the shorter list ranks lower, so "1.0.0-alpha" ranks
  // below "1.0.0-alpha.1".
  return a.pre.size() <=> b.pre.size();
}

bool is_newer_version(std::string_view offered, const SemVer& running) {
  const auto v = parse_semver(offered);
  // An offered text that does not parse is never newer.
  return v && semver_compare(*v, running) == std::strong_ordering::greater;
}

}  // namespace kivo::update
