/*
 * Checks engine_ini_value against exact INI text: plain values pass unchanged, inner blanks
 * included, while a comma, semicolon, hash, quote, backslash, leading blank, leading @ or
 * non-ASCII byte puts the value in double quotes with escapes.
 */
#include "engine/engine_ini_value.h"

#include <gtest/gtest.h>

namespace kivo::engine {
namespace {

// Multi-byte characters become \x escapes of 16-bit units, two for a four-byte one; hex digits
// right after an escape are escaped too, while the letter g is not.
TEST(EngineIniValue, Cases) {
  const struct {
    std::string value, written;
  } cases[] = {
      {"", ""},
      {"true", "true"},
      {"/home/kivo/.local/share/app.kivo.desktop/logs", "/home/kivo/.local/share/app.kivo.desktop/logs"},
      {"/srv/my data/logs", "/srv/my data/logs"},
      {"/srv/a, b/logs", "\"/srv/a, b/logs\""},
      {"/srv/a;b", "\"/srv/a;b\""},
      {"/srv/#1", "\"/srv/#1\""},
      {"/srv/say \"hi\"", "\"/srv/say \\\"hi\\\"\""},
      {"/srv/back\\slash", "\"/srv/back\\\\slash\""},
      {" lead", "\" lead\""},
      {"@Variant", "\"@Variant\""},
      {"/home/jos\xC3\xA9/x", "\"/home/jos\\xe9/x\""},
      {"/home/jos\xC3\xA9"
       "a1",
       "\"/home/jos\\xe9\\x61\\x31\""},  // hex digits after an escape
      {"/home/jos\xC3\xA9g", "\"/home/jos\\xe9g\""},
      {"/x/\xF0\x9F\x98\x80", "\"/x/\\xd83d\\xde00\""},
      {"/x/\xE2\x82\xAC", "\"/x/\\x20ac\""},
      {"/x/\x7F", "\"/x/\\x7f\""},
  };
  for (const auto& c : cases) EXPECT_EQ(engine_ini_value(c.value), c.written) << c.value;
}

}  // namespace
}  // namespace kivo::engine
