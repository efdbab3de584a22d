#pragma once
// The parts of an absolute URL that navigation decisions compare.
#include <optional>
#include <string>
#include <string_view>

namespace kivo::shell {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case; empty when the URL has none
  int port = -1;       // the scheme's default port when none is written; -1 when it has none
};

// None when `text` is not an absolute URL.
std::optional<UrlParts> parse_absolute_url(std::string_view text);

}  // namespace kivo::shell
