#pragma once
// Absolute URIs (RFC 3986) read by the system's URI parser, and the one reading of URLs that trust
// decisions use.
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

// An absolute URL as every trust decision reads it (which page may send commands, which origin a
// grant covers, where the window may go): the relaxed reading, scheme and host in lower case, the
// scheme's default port filled in (-1 when it has none), escapes kept.
struct UrlParts {
  std::string scheme;
  std::string host;
  int port = -1;
  std::string path;
};
std::optional<UrlParts> parse_url(std::string_view text);

// The origin as a page's location.origin writes it ("http://127.0.0.1:8384", no default port);
// empty when the URL has no host.
std::string url_origin(std::string_view text);

// Same scheme, host and port; a text that does not parse has no origin and matches nothing.
bool same_origin(std::string_view a, std::string_view b);

}  // namespace kivo::platform
