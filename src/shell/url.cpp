#include "shell/url.h"

#include <glib.h>

#include <algorithm>

namespace kivo::shell {

std::optional<UrlParts> parse_absolute_url(std::string_view text) {
  const std::string s(text);
  // Relaxed and undecoded: a data URL's body may hold anything the web view accepts.
  const auto flags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED |
                                            G_URI_FLAGS_SCHEME_NORMALIZE);
  GUri* uri = g_uri_parse(s.c_str(), flags, nullptr);
  if (uri == nullptr) return std::nullopt;
  UrlParts parts;
  parts.scheme = g_uri_get_scheme(uri);
  if (const char* host = g_uri_get_host(uri)) parts.host = host;
  parts.port = g_uri_get_port(uri);
  g_uri_unref(uri);
  auto lower = [](std::string& t) {
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return g_ascii_tolower(c); });
  };
  lower(parts.scheme);
  lower(parts.host);
  return parts;
}

}  // namespace kivo::shell
