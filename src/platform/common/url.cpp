#include "platform/url.h"

#include <algorithm>
#include <cstddef>

#include "platform/common/text.h"

namespace kivo::platform {

std::optional<UrlParts> parse_url(std::string_view text) {
  // The system parser stops at a NUL and reads control characters where a browser drops them: a text
  // holding one is no URL to trust.
  for (const unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return std::nullopt;
  }
  std::string url(text);
  // A browser reads a backslash as "/" in an http(s) URL before its query, so that
  // "http://a.example\@127.0.0.1/" is a page of a.example; so must the shell.
  if (const auto colon = url.find(':'); colon != std::string::npos) {
    const std::string scheme = ascii_lowercase(std::string_view(url).substr(0, colon));
    if (scheme == "http" || scheme == "https") {
      const auto end = std::min(url.find_first_of("?#"), url.size());
      std::replace(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(end), '\\', '/');
    }
  }
  // Relaxed and undecoded: a data URL's body may hold anything the web view accepts.
  auto uri = parse_uri(url, UriSyntax::Relaxed);
  if (!uri) return std::nullopt;
  UrlParts parts;
  parts.scheme = ascii_lowercase(uri->scheme);
  parts.host = ascii_lowercase(uri->host);
  parts.port = uri->port;
  if (parts.port < 0 && parts.scheme == "http") parts.port = 80;
  if (parts.port < 0 && parts.scheme == "https") parts.port = 443;
  parts.path = std::move(uri->path);
  return parts;
}

std::string url_origin(std::string_view text) {
  const auto u = parse_url(text);
  if (!u || u->host.empty()) return {};
  const bool default_port = (u->scheme == "http" && u->port == 80) || (u->scheme == "https" && u->port == 443);
  std::string origin = u->scheme + "://" + u->host;
  if (u->port >= 0 && !default_port) origin += ":" + std::to_string(u->port);
  return origin;
}

bool same_origin(std::string_view a, std::string_view b) {
  const auto x = parse_url(a);
  const auto y = parse_url(b);
  return x && y && x->scheme == y->scheme && x->host == y->host && x->port == y->port;
}

}  // namespace kivo::platform
