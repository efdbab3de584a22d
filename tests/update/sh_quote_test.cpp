/*
 * Checks sh_single_quote in two ways: by its exact output, and by running the quoted word through
 * /bin/sh with printf. Every byte must come back unchanged, including quotes, backslashes, command
 * substitution, newlines and UTF-8.
 */
#include "update/sh_quote.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace kivo::update {
namespace {

// What /bin/sh makes of the quoted word.
std::string through_sh(const std::string& text) {
  const std::string cmd = "printf '%s' " + sh_single_quote(text);
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  char buf[256];
  // Reads until fread returns zero. printf '%s' adds no newline, so out holds exactly the word the
  // shell saw.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  return out;
}

TEST(ShQuote, SingleQuotesWithEmbeddedQuotesClosedAndReopened) {
  EXPECT_EQ(sh_single_quote(""), "''");
  EXPECT_EQ(sh_single_quote("plain"), "'plain'");
  EXPECT_EQ(sh_single_quote("O'Neil"), "'O'\\''Neil'");
  EXPECT_EQ(sh_single_quote("''"), "''\\'''\\'''");
}

TEST(ShQuote, TheShellReadsBackEveryByte) {
  for (const std::string& text :
       {std::string("/home/O'Neil/My Apps/Kivo \\ portable"), std::string("$(touch /tmp/kivo-quote) `id` $HOME"),
        std::string("tab\tnew\nline"), std::string("\\'\"; rm -rf /; '"), std::string("\xed\x95\x9c\xea\xb8\x80")})
    EXPECT_EQ(through_sh(text), text);
}

}  // namespace
}  // namespace kivo::update
