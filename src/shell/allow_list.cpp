#include "shell/allow_list.h"

#include <string>

#include "platform/common/text.h"
#include "platform/url.h"

namespace kivo::shell {
namespace {

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() &&
         (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r' || s.front() == '\f'))
    s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r' || s.back() == '\f'))
    s.remove_suffix(1);
  return s;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX escapes decoded (the parser writes blanks in an opaque path as %20); bad escapes kept.
std::string unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_digit(s[i + 1]);
      const int lo = hex_digit(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

bool is_web(const platform::UrlParts& u) { return u.scheme == "http" || u.scheme == "https"; }

}  // namespace

bool is_engine_origin(std::string_view url, std::string_view base_url) { return platform::same_origin(url, base_url); }

bool is_html_data_url(std::string_view url) {
  const auto parts = platform::parse_url(url);
  if (!parts || parts->scheme != "data") return false;
  // "data:" [media type] [";" parameters] "," body, read from the text as written: a parsed path has
  // its dot segments resolved, which a data URL's body never has in the web view.
  std::string_view body = url.substr(url.find(':') + 1);
  const std::string media = unescape(body.substr(0, body.find(',')));
  // Any type spelled from "text/html" on counts: a page is never let through on a near miss.
  return platform::ascii_lowercase(trim_ascii(std::string_view(media).substr(0, media.find(';'))))
      .starts_with("text/html");
}

NavigationVerdict judge_navigation(std::string_view url, std::string_view base_url, bool ui_loaded_once,
                                   std::string_view asset_scheme) {
  // The built-in pages load only before the first engine page.
  if (ui_loaded_once && is_html_data_url(url)) return NavigationVerdict::Cancel;
  if (is_engine_origin(url, base_url)) return NavigationVerdict::Allow;
  const auto parts = platform::parse_url(url);
  if (!parts) return NavigationVerdict::Cancel;
  if ((!asset_scheme.empty() && parts->scheme == asset_scheme) || parts->scheme == "about" || parts->scheme == "blob" ||
      parts->scheme == "data") {
    return NavigationVerdict::Allow;
  }
  if (is_web(*parts)) return NavigationVerdict::OpenInBrowser;
  return NavigationVerdict::Cancel;
}

NavigationVerdict judge_new_window(std::string_view url, std::string_view base_url) {
  const auto parts = platform::parse_url(url);
  // The engine's own pages in the browser would only ask for a login.
  if (!parts || !is_web(*parts) || is_engine_origin(url, base_url)) return NavigationVerdict::Cancel;
  return NavigationVerdict::OpenInBrowser;
}

bool command_sender_trusted(std::string_view current_url, std::string_view trusted_origin) {
  return !trusted_origin.empty() && is_engine_origin(current_url, trusted_origin);
}

}  // namespace kivo::shell
