#include "shell/url.h"

#include "platform/portable/text.h"
#include "platform/url.h"

namespace kivo::shell {

std::optional<UrlParts> parse_absolute_url(std::string_view text) {
  // Relaxed and undecoded: a data URL's body may hold anything the web view accepts.
  auto uri = platform::parse_uri(text, platform::UriSyntax::Relaxed);
  if (!uri) return std::nullopt;
  UrlParts parts;
  parts.scheme = platform::ascii_lowercase(uri->scheme);
  parts.host = platform::ascii_lowercase(uri->host);
  parts.port = uri->port;
  return parts;
}

}  // namespace kivo::shell
