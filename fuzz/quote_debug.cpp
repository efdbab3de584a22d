// Text values in reply scripts: the literal `quote_debug` makes is read back here as the page's
// script engine reads a double-quoted string (the escapes it uses, nothing else), and must give the
// input's lossy text. fuzz/quote_debug_check.mjs reads the same scripts in Node.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "bridge/reply_script.h"
#include "platform/common/text.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& literal) {
  std::fprintf(stderr, "quote_debug: %s\n%s\n", what, literal.c_str());
  std::abort();
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The literal's value, or none with `why` set.
std::optional<std::string> read_literal(const std::string& s, const char*& why) {
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') return why = "not one double-quoted literal", std::nullopt;
  std::string out;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"') return why = "a bare double quote ends the literal early", std::nullopt;
    if (c == '\n' || c == '\r') return why = "a bare line break", std::nullopt;
    if (c < 0x20 || c == 0x7F) return why = "a bare control character", std::nullopt;
    if (c != '\\') {
      out += static_cast<char>(c);
      continue;
    }
    if (i + 2 >= s.size()) return why = "an escape runs into the closing quote", std::nullopt;
    const char e = s[++i];
    switch (e) {
      case '\\': out += '\\'; break;
      case '"': out += '"'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case '0':
        if (s[i + 1] >= '0' && s[i + 1] <= '9') return why = "\\0 before a digit reads as octal", std::nullopt;
        out += '\0';
        break;
      case 'u': {
        if (s[i + 1] != '{') return why = "\\u without a brace", std::nullopt;
        const auto close = s.find('}', i + 2);
        if (close == std::string::npos || close == i + 2 || close > i + 8)
          return why = "a bad \\u{} escape", std::nullopt;
        char32_t c32 = 0;
        for (std::size_t k = i + 2; k < close; ++k) {
          const char h = s[k];
          const int d = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
          if (d < 0) return why = "a \\u{} escape that is not lower-case hex", std::nullopt;
          c32 = c32 * 16 + static_cast<char32_t>(d);
        }
        if (c32 > 0x10FFFF) return why = "a \\u{} escape beyond U+10FFFF", std::nullopt;
        if (c32 >= 0xD800 && c32 <= 0xDFFF) return why = "an escaped surrogate", std::nullopt;
        append_utf8(out, c32);
        i = close;
        break;
      }
      default: return why = "an escape the quoting does not make", std::nullopt;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string literal = kivo::bridge::quote_debug(input);
  if (!kivo::platform::is_valid_utf8(literal)) fail("the literal is not UTF-8", literal);
  const char* why = nullptr;
  const auto value = read_literal(literal, why);
  if (!value) fail(why, literal);
  if (*value != kivo::platform::lossy_utf8(input)) fail("the literal reads back as another text", literal);
  return 0;
}
