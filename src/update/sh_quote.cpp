/*
 * Builds one shell word by closing the quote, writing an escaped quote and reopening it, so the
 * text it's becomes 'it'\''s'.
 */
#include "update/sh_quote.h"

namespace kivo::update {

std::string sh_single_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += '\'';
  return out;
}

}  // namespace kivo::update
