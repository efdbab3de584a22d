#include "platform/common/text.h"

#include <gtest/gtest.h>

namespace kivo::platform {
namespace {

TEST(UnicodeText, TrimsUnicodeWhiteSpaceOnly) {
  const struct {
    std::string in, trimmed;
  } cases[] = {
      {" \t\n\v\f\r/x\r\n", "/x"},
      {"\xC2\x85\xC2\xA0/x\xE3\x80\x80\xE2\x80\xA8", "/x"},  // NEL, no-break space, ideographic space, line separator
      {"\xE2\x80\x8B/x", "\xE2\x80\x8B/x"},                  // zero-width space is no white space
      {"/caf\xC3\xA9", "/caf\xC3\xA9"},
      {"/x\xFF ", "/x\xFF"},
      {"\xC2 /x", "\xC2 /x"},  // a broken sequence is no white space
      {"  \xE2\x80\x83 ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_unicode_space(c.in), c.trimmed) << c.in;
  EXPECT_EQ(trim_start_unicode_space("\xE2\x80\x83 a "), "a ");
}

TEST(UnicodeText, ValidityAndReplacement) {
  EXPECT_TRUE(is_valid_utf8("caf\xC3\xA9 \xF0\x9F\x98\x80"));
  for (const char* bad : {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
  EXPECT_EQ(lossy_utf8("a\xFF"
                       "b\xC3"),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kivo::platform
