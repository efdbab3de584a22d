#include "shell/reply_script.h"

#include <glib.h>

#include <cstdio>

namespace kivo::shell {
namespace {

// Characters that have no visible form: controls, format characters, separators other than the
// ASCII space, private-use, surrogate and unassigned code points.
bool printable(gunichar c) {
  if (c == ' ') return true;
  switch (g_unichar_type(c)) {
    case G_UNICODE_CONTROL:
    case G_UNICODE_FORMAT:
    case G_UNICODE_UNASSIGNED:
    case G_UNICODE_PRIVATE_USE:
    case G_UNICODE_SURROGATE:
    case G_UNICODE_LINE_SEPARATOR:
    case G_UNICODE_PARAGRAPH_SEPARATOR:
    case G_UNICODE_SPACE_SEPARATOR:
      return false;
    default:
      return true;
  }
}

void append_code_point_escape(std::string& out, gunichar c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
  out += buf;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string quote_debug(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  const char* p = text.data();
  const char* end = text.data() + text.size();
  while (p < end) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte < 0x80) {
      switch (byte) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\0':
          // "\0" before a digit would read as an octal escape in the page's script.
          if (p + 1 < end && is_digit(p[1])) append_code_point_escape(out, 0);
          else out += "\\0";
          break;
        default:
          if (printable(byte)) out += static_cast<char>(byte);
          else append_code_point_escape(out, byte);
      }
      ++p;
      continue;
    }
    const gunichar c = g_utf8_get_char_validated(p, end - p);
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
      // Not UTF-8: stand in the replacement character, as lossy text conversion does.
      out += "\xEF\xBF\xBD";
      ++p;
      continue;
    }
    const char* next = g_utf8_next_char(p);
    if (printable(c)) out.append(p, next);
    else append_code_point_escape(out, c);
    p = next;
  }
  out += '"';
  return out;
}

std::string reply_script(std::string_view callback, std::string_view value) {
  std::string s = "window.";
  s += callback;
  s += "&&window.";
  s += callback;
  s += '(';
  s += value;
  s += ");";
  return s;
}

std::string text_reply_script(std::string_view callback, std::string_view text) {
  return reply_script(callback, quote_debug(text));
}

}  // namespace kivo::shell
