/*
 * Turns navigation payloads into usable text. It percent-decodes with a UTF-8 check, cuts at the
 * first or last colon, and walks up a path until it finds one whose metadata can be read.
 */
#include "shell/payload.h"

#include <filesystem>

#include "platform/common/text.h"
#include "platform/files.h"

namespace kivo::shell {
namespace {

// -1 for any other character, which percent_decode takes as a failed escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string lossy_text(const std::filesystem::path& p) { return platform::lossy_utf8(p.native()); }

// The path without its last component; none for a root or a single relative component.
std::optional<std::filesystem::path> parent_of(const std::filesystem::path& p) {
  std::filesystem::path parent = p.parent_path();
  // "a/b/" has the empty file name "" after "b": step over it.
  if (p.has_relative_path() && !p.has_filename()) parent = parent.parent_path();
  // The parent of a root is the root itself, and the parent of "a" is empty; either ends the walk
  // in nearest_existing_path.
  if (parent.empty() || parent == p) return std::nullopt;
  return parent;
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bounds check requires two bytes after the "%": "%41" at the end of the text has i + 2 ==
    // size - 1 and decodes.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // "%2F" gives 2 * 16 + 15 = 47, the byte "/".
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += text[i];
    }
  }
  // Escapes can form any byte, so "%FF" alone decodes and then fails here.
  if (!platform::is_valid_utf8(out)) return std::nullopt;
  return out;
}

std::string_view after_first_colon(std::string_view payload) {
  const auto pos = payload.find(':');
  return pos == std::string_view::npos ? payload : payload.substr(pos + 1);
}

std::string_view after_last_colon(std::string_view payload) {
  const auto pos = payload.rfind(':');
  return pos == std::string_view::npos ? payload : payload.substr(pos + 1);
}

std::optional<std::string> nearest_existing_path(std::string_view path) {
  std::filesystem::path p{std::string(path)};
  if (platform::metadata_readable(p)) return lossy_text(p);
  // For a missing "/x/y/z" this tries "/x/y", then "/x", then "/".
  while (auto parent = parent_of(p)) {
    if (platform::metadata_readable(*parent)) return lossy_text(*parent);
    p = *parent;
  }
  return std::nullopt;
}

}  // namespace kivo::shell
