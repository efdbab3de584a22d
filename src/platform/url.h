#pragma once
// Absolute URIs (RFC 3986) read by the system's URI parser.
#include <optional>
#include <string>
#include <string_view>

namespace kivo::platform {

struct UriParts {
  std::string scheme;
  std::string host;  // as written (not lower-cased); empty when the URI has none
  int port = -1;     // -1 when none is written (Relaxed: the scheme's default, when it has one)
  std::string path;
};

enum class UriSyntax {
  // Percent escapes are decoded; a bad escape or a character a URI may not hold fails.
  Strict,
  // Escapes stay as written, the common slips of real-world URLs are accepted and the scheme's
  // default port is filled in.
  Relaxed,
};

// None when `text` is not an absolute URI. The text ends at its first NUL.
std::optional<UriParts> parse_uri(std::string_view text, UriSyntax syntax);

}  // namespace kivo::platform
