/*
 * Splits a URI into scheme, host, port and path with GLib's parser. The strict syntax accepts only
 * well-formed URIs, while the other keeps percent-escapes as written, tolerates common errors and
 * applies scheme-specific normalization.
 */
#include "platform/url.h"

#include <glib.h>

namespace kivo::platform {

std::optional<UriParts> parse_uri(std::string_view text, UriSyntax syntax) {
  const std::string s(text);
  const auto flags =
      syntax == UriSyntax::Strict
          ? G_URI_FLAGS_NONE
          : static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_PARSE_RELAXED | G_URI_FLAGS_SCHEME_NORMALIZE);
  GUri* uri = g_uri_parse(s.c_str(), flags, nullptr);
  if (uri == nullptr) return std::nullopt;
  UriParts parts;
  parts.scheme = g_uri_get_scheme(uri);
  if (const char* host = g_uri_get_host(uri)) parts.host = host;
  // GLib gives -1 when there is no port.
  parts.port = g_uri_get_port(uri);
  parts.path = g_uri_get_path(uri);
  g_uri_unref(uri);
  return parts;
}

}  // namespace kivo::platform
