/*
 * Builds the scripts the shell evaluates in the main window: quote_debug turns text into a script
 * literal, reply_script wraps a value in a guarded call of a page callback, and reply_to_main
 * evaluates the result.
 */
#include "bridge/reply_script.h"

#include <cstdio>

#include "manifest/app_manifest.h"
#include "platform/app.h"
#include "platform/common/text.h"
#include "platform/unicode.h"

namespace kivo::bridge {
namespace {

// Characters that have no visible form: controls, format characters, separators other than the
// ASCII space, private-use, surrogate and unassigned code points.
bool printable(char32_t c) {
  // The plain space is kept, although it belongs to the space separators refused below.
  if (c == ' ') return true;
  using platform::UnicodeCategory;
  switch (platform::unicode_category(c)) {
    case UnicodeCategory::Control:
    case UnicodeCategory::Format:
    case UnicodeCategory::Unassigned:
    case UnicodeCategory::PrivateUse:
    case UnicodeCategory::Surrogate:
    case UnicodeCategory::LineSeparator:
    case UnicodeCategory::ParagraphSeparator:
    case UnicodeCategory::SpaceSeparator: return false;
    case UnicodeCategory::Other: return true;
  }
  // Any category the switch does not name counts as printable.
  return true;
}

void append_code_point_escape(std::string& out, char32_t c) {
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
    // ASCII bytes are handled one at a time; longer UTF-8 sequences are decoded below.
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
    std::size_t length = 0;
    const char32_t c = platform::decode_utf8(std::string_view(p, static_cast<std::size_t>(end - p)), length);
    if (length == 0) {
      // Not UTF-8: stand in the replacement character, as lossy text conversion does.
      out += "\xEF\xBF\xBD";
      // Only the one bad byte is skipped, so decoding resumes at the next byte.
      ++p;
      continue;
    }
    const char* next = p + length;
    // Printable characters are copied as their original bytes, not re-encoded.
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
  // The value is not escaped, so it must already be a script expression, such as quote_debug's
  // output.
  s += value;
  s += ");";
  return s;
}

std::string text_reply_script(std::string_view callback, std::string_view text) {
  return reply_script(callback, quote_debug(text));
}

bool reply_to_main(platform::App& app, const std::string& script) {
  // The window is looked up by label on each call, so a closed main window makes the reply fail.
  auto main = app.find_window(manifest::MAIN_WINDOW_LABEL);
  return main && platform::eval_in_window(*main, script).ok();
}

}  // namespace kivo::bridge
