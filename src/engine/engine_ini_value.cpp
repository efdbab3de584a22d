/*
 * Turns a UTF-8 value into ini text. Values that the reader would keep as they are pass through
 * unchanged; all others are wrapped in double quotes, with escapes.
 */
#include "engine/engine_ini_value.h"

#include <cstdio>

#include "platform/common/text.h"

namespace kivo::engine {

namespace {

bool plain(std::string_view v) {
  if (v.empty()) return true;
  // Edge spaces and a leading '@' also force quoting, so a value such as "@ByteArray(...)" is
  // written in quotes.
  if (v.front() == ' ' || v.back() == ' ' || v.front() == '@') return false;
  for (const unsigned char c : v) {
    if (c < 0x20 || c >= 0x7F || c == ',' || c == ';' || c == '"' || c == '\\' || c == '#') return false;
  }
  return true;
}

bool is_hex_digit(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void append_escape(std::string& out, unsigned unit) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%x", unit);
  out += buf;
}

}  // namespace

std::string engine_ini_value(std::string_view utf8) {
  if (plain(utf8)) return std::string(utf8);
  std::string out = "\"";
  bool after_escape = false;
  for (const char32_t c : platform::utf8_code_points(utf8)) {
    // The after_escape check stops a following hex digit from being read into the previous escape:
    // "é" then "a" gives \xe9\x61.
    if (c < 0x20 || c >= 0x7F || (after_escape && is_hex_digit(c))) {
      // Code points above U+FFFF become a surrogate pair: U+1F600 gives v = 0xF600, so the output
      // is \xd83d then \xde00.
      if (c > 0xFFFF) {
        const char32_t v = c - 0x10000;
        append_escape(out, 0xD800 + (v >> 10));
        append_escape(out, 0xDC00 + (v & 0x3FF));
      } else {
        append_escape(out, c);
      }
      after_escape = true;
      continue;
    }
    after_escape = false;
    if (c == '"' || c == '\\') out += '\\';
    out += static_cast<char>(c);
  }
  out += '"';
  return out;
}

}  // namespace kivo::engine
