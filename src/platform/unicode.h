#pragma once
// Unicode character properties from the system's character database.

namespace kivo::platform {

// The general categories callers tell apart; every other category is Other.
enum class UnicodeCategory {
  Control,
  Format,
  Unassigned,
  PrivateUse,
  Surrogate,
  LineSeparator,
  ParagraphSeparator,
  SpaceSeparator,
  Other,
};

UnicodeCategory unicode_category(char32_t c);

}  // namespace kivo::platform
