/*
 * Checks, repairs, splits and trims UTF-8. Every public function walks the text through the
 * private decoder, which accepts only shortest-form sequences of scalar values up to U+10FFFF,
 * outside the surrogates. Invalid bytes are handled one byte at a time.
 */
#include "platform/common/text.h"

#include <cstdint>

namespace kivo::platform {

namespace {

// Decodes the scalar value at text[i]; its length in len, or 0 when the sequence is invalid.
char32_t decode(std::string_view text, std::size_t i, std::size_t& len) {
  // Reads byte i + k as unsigned. Callers check bounds first.
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  len = 0;
  if (i >= text.size()) return 0;
  const std::size_t left = text.size() - i;
  const unsigned char c = b(0);
  if (c < 0x80) {
    len = 1;
    return c;
  }
  std::size_t n;
  char32_t cp;
  char32_t min;
  // The lead byte gives the sequence length and its payload bits. A stray continuation byte
  // (10xxxxxx) or an F8-FF byte falls to the else branch and is invalid.
  if ((c & 0xE0) == 0xC0) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A truncated sequence at the end of the text is invalid.
  if (left < n) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // Rejects overlong forms, values past U+10FFFF and surrogates. C0 80 decodes to 0, below the
  // minimum of 0x80, so it is rejected.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  len = n;
  return cp;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The byte length of the white-space character that ends at text's end, or 0.
std::size_t trailing_space_length(std::string_view text) {
  // Tries the last 1 to 4 bytes as one sequence and stops at the first length that decodes
  // exactly. For text ending C2 A0, the lone A0 fails, then C2 A0 decodes to U+00A0, so the result
  // is 2.
  for (std::size_t n = 1; n <= 4 && n <= text.size(); ++n) {
    std::size_t len;
    const char32_t c = decode(text, text.size() - n, len);
    if (len == n) return is_white_space(c) ? n : 0;
  }
  return 0;
}

}  // namespace

char32_t decode_utf8(std::string_view text, std::size_t& length) { return decode(text, 0, length); }

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len;
    decode(text, i, len);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len;
    decode(text, i, len);
    if (len == 0) {
      // U+FFFD in UTF-8. Only one byte is skipped, so the next byte is tried again as a lead byte.
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::u32string utf8_code_points(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len;
    const char32_t c = decode(text, i, len);
    out.push_back(len == 0 ? U'\uFFFD' : c);
    i += len == 0 ? 1 : len;
  }
  return out;
}

std::string_view trim_start_unicode_space(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len;
    const char32_t c = decode(text, i, len);
    // Invalid bytes stop the trim, so they and everything after them are kept.
    if (len == 0 || !is_white_space(c)) break;
    i += len;
  }
  return text.substr(i);
}

std::string_view trim_unicode_space(std::string_view text) {
  text = trim_start_unicode_space(text);
  while (std::size_t n = trailing_space_length(text)) text.remove_suffix(n);
  return text;
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace kivo::platform
