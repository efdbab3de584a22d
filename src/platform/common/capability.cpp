/*
 * Decides whether a page may call the shell. A grant applies when one of its window patterns
 * matches the label and either the page uses the app's asset scheme with local set, or one remote
 * URL pattern matches. command_allowed also needs the command in that same grant's list, while
 * page_covered needs no command. All checks go through parse_page_url, so pattern and page are
 * compared as parsed parts, not raw text.
 */
#include "platform/capability.h"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/common/text.h"
#include "platform/url.h"

namespace kivo::platform {
namespace {

std::optional<UrlParts> parse_page_url(std::string_view url) {
  auto u = parse_url(url);
  if (u && u->path.empty()) u->path.push_back('/');
  return u;
}

// Recursive glob where "*" matches any run, including an empty one; every other character matches
// only itself, case included.
bool glob_match(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern[0] == '*') {
    for (size_t i = 0; i <= text.size(); ++i)
      if (glob_match(pattern.substr(1), text.substr(i))) return true;
    return false;
  }
  return !text.empty() && pattern[0] == text[0] && glob_match(pattern.substr(1), text.substr(1));
}

}  // namespace

bool url_matches_pattern(std::string_view url, std::string_view pattern) {
  const auto sep = pattern.find("://");
  if (sep == std::string_view::npos) return false;
  // The pattern's scheme and host are lowercased before they are compared with the parsed page
  // URL.
  const std::string scheme = ascii_lowercase(pattern.substr(0, sep));
  std::string_view rest = pattern.substr(sep + 3);
  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  std::optional<std::string_view> path;
  if (slash != std::string_view::npos) path = rest.substr(slash);
  std::string_view host = authority, port;
  if (auto colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  const auto u = parse_page_url(url);
  if (!u || u->scheme != scheme || u->host != ascii_lowercase(host)) return false;
  if (port.empty()) {
    // With no port in the pattern, the parsed port must be 443 for https, 80 for http, and -1 for
    // any other scheme.
    const int def = scheme == "https" ? 443 : scheme == "http" ? 80 : -1;
    if (u->port != def) return false;
  } else if (port != "*" && std::to_string(u->port) != port) {
    return false;
  }
  // A pattern with no path part admits any path.
  return !path || glob_match(*path, u->path);
}

bool capability_covers(const Capability& cap, std::string_view label, std::string_view url) {
  const bool window_ok =
      std::any_of(cap.windows.begin(), cap.windows.end(), [&](const std::string& p) { return glob_match(p, label); });
  if (!window_ok) return false;
  if (cap.local) {
    if (auto u = parse_page_url(url); u && u->scheme == APP_ASSET_SCHEME) return true;
  }
  return std::any_of(cap.remote_urls.begin(), cap.remote_urls.end(),
                     [&](const std::string& p) { return url_matches_pattern(url, p); });
}

bool command_allowed(const std::vector<Capability>& caps, std::string_view label, std::string_view url,
                     std::string_view command) {
  return std::any_of(caps.begin(), caps.end(), [&](const Capability& c) {
    return std::find(c.commands.begin(), c.commands.end(), command) != c.commands.end() &&
           capability_covers(c, label, url);
  });
}

bool page_covered(const std::vector<Capability>& caps, std::string_view label, std::string_view url) {
  return std::any_of(caps.begin(), caps.end(), [&](const Capability& c) { return capability_covers(c, label, url); });
}

}  // namespace kivo::platform
