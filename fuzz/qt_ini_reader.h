#pragma once
// How the engine's settings reader (Qt 5's QSettings, ini format, no codec: Latin-1) reads back one
// value line "key=value": where the line ends, then the value's unescaping into UTF-16 units.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::fuzz {

// The value text of `line` as the reader takes it, or none when the reader would end the line before
// its end (an unquoted ";" starts a comment) or would run on past it (a quote left open).
inline std::optional<std::string_view> qt_ini_line_value(std::string_view line) {
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  bool in_quotes = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\n' || c == '\r') {
      if (!in_quotes) return std::nullopt;
    } else if (c == '\\') {
      ++i;
    } else if (c == '"') {
      in_quotes = !in_quotes;
    } else if (c == ';' && !in_quotes) {
      return std::nullopt;
    }
  }
  if (in_quotes) return std::nullopt;
  return line.substr(eq + 1);
}

// The value's text as UTF-16 units, or none when the reader would make it a list (an unquoted ",").
inline std::optional<std::u16string> qt_ini_unescape(std::string_view v) {
  std::u16string out;
  std::size_t i = 0;
  bool in_quotes = false, quoted = false;
  auto skip_spaces = [&] {
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
  };
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::size_t chop_limit = 0;
  skip_spaces();
  chop_limit = out.size();
  while (i < v.size()) {
    const char c = v[i];
    if (c == '\\') {
      if (++i >= v.size()) return out;
      const char e = v[i++];
      static constexpr std::string_view codes = "a\ab\bf\fn\nr\rt\tv\v\"\"\?\?''\\\\";
      bool simple = false;
      for (std::size_t k = 0; k < codes.size(); k += 2) {
        if (codes[k] == e) {
          out += static_cast<char16_t>(static_cast<unsigned char>(codes[k + 1]));
          simple = true;
          break;
        }
      }
      if (simple) {
        chop_limit = out.size();
        continue;
      }
      if (e == 'x') {
        if (i >= v.size()) return out;
        if (hex(v[i]) >= 0) {
          std::uint32_t unit = 0;
          while (i < v.size() && hex(v[i]) >= 0) unit = (unit << 4) + static_cast<std::uint32_t>(hex(v[i++]));
          out += static_cast<char16_t>(unit & 0xFFFF);
          chop_limit = out.size();
          continue;
        }
      } else if (e >= '0' && e <= '7') {
        std::uint32_t unit = static_cast<std::uint32_t>(e - '0');
        while (i < v.size() && v[i] >= '0' && v[i] <= '7')
          unit = (unit << 3) + static_cast<std::uint32_t>(v[i++] - '0');
        out += static_cast<char16_t>(unit & 0xFFFF);
        chop_limit = out.size();
        continue;
      }
      chop_limit = out.size();  // any other escaped character is dropped
      continue;
    }
    if (c == '"') {
      ++i;
      quoted = true;
      in_quotes = !in_quotes;
      if (!in_quotes) {
        skip_spaces();
        chop_limit = out.size();
      }
      continue;
    }
    if (c == ',' && !in_quotes) return std::nullopt;
    out += static_cast<char16_t>(static_cast<unsigned char>(c));  // Latin-1
    ++i;
  }
  if (!quoted) {
    while (out.size() > chop_limit && (out.back() == u' ' || out.back() == u'\t')) out.pop_back();
  }
  return out;
}

// UTF-16 units of valid UTF-8 text.
inline std::u16string utf16_of(std::u32string_view code_points) {
  std::u16string out;
  for (const char32_t c : code_points) {
    if (c > 0xFFFF) {
      const char32_t v = c - 0x10000;
      out += static_cast<char16_t>(0xD800 + (v >> 10));
      out += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace kivo::fuzz
