/*
 * Maps GLib's general category of a code point onto the few categories the program tells apart;
 * every other GLib category, letters, digits and punctuation among them, comes back as Other.
 */
#include "platform/unicode.h"

#include <glib.h>

namespace kivo::platform {

UnicodeCategory unicode_category(char32_t c) {
  switch (g_unichar_type(static_cast<gunichar>(c))) {
    case G_UNICODE_CONTROL: return UnicodeCategory::Control;
    case G_UNICODE_FORMAT: return UnicodeCategory::Format;
    case G_UNICODE_UNASSIGNED: return UnicodeCategory::Unassigned;
    case G_UNICODE_PRIVATE_USE: return UnicodeCategory::PrivateUse;
    case G_UNICODE_SURROGATE: return UnicodeCategory::Surrogate;
    case G_UNICODE_LINE_SEPARATOR: return UnicodeCategory::LineSeparator;
    case G_UNICODE_PARAGRAPH_SEPARATOR: return UnicodeCategory::ParagraphSeparator;
    case G_UNICODE_SPACE_SEPARATOR: return UnicodeCategory::SpaceSeparator;
    default: return UnicodeCategory::Other;
  }
}

}  // namespace kivo::platform
