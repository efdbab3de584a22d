#include "bridge/reply_script.h"

#include <gtest/gtest.h>

#include <string>

namespace kivo::bridge {
namespace {

TEST(QuoteDebug, EscapesWhatThePageScriptWouldMisread) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\dl\a.torrent)", R"("C:\\dl\\a.torrent")"},
      {"a\tb\rc\nd", R"("a\tb\rc\nd")"},
      {std::string("a\0b", 3), R"("a\0b")"},
      // A NUL before a digit must not turn into an octal escape.
      {std::string("\0"
                   "1",
                   2),
       R"("\u{0}1")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"it's", R"("it's")"},
      {"토렌트 é 😀", R"("토렌트 é 😀")"},
      {"\u00a0\u200b\u2028\u2029", R"("\u{a0}\u{200b}\u{2028}\u{2029}")"},
      {"\u0085", R"("\u{85}")"},
      {"\ue000", R"("\u{e000}")"},
  };
  for (const auto& c : cases) EXPECT_EQ(quote_debug(c.in), c.out) << c.in;
}

TEST(ReplyScript, CallsTheCallbackOnlyWhenThePageDefinedIt) {
  // text_reply_script quotes its argument, while reply_script inserts its argument as given.
  EXPECT_EQ(text_reply_script("__kivoClip", "a\"b"), R"(window.__kivoClip&&window.__kivoClip("a\"b");)");
  EXPECT_EQ(reply_script("__kivoPluginPicked", "[\"/a.py\"]"),
            R"(window.__kivoPluginPicked&&window.__kivoPluginPicked(["/a.py"]);)");
}

}  // namespace
}  // namespace kivo::bridge
