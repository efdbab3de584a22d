#include "shell/allow_list.h"

#include "shell/url.h"

namespace kivo::shell {

bool is_engine_origin(std::string_view url, std::string_view base_url) {
  const auto base = parse_absolute_url(base_url);
  if (!base) return false;
  const auto target = parse_absolute_url(url);
  if (!target) return false;
  return target->scheme == base->scheme && target->host == base->host && target->port == base->port;
}

NavigationVerdict judge_navigation(std::string_view url, std::string_view base_url, bool ui_loaded_once,
                                   std::string_view asset_scheme) {
  // The built-in pages load only before the first engine page.
  if (url.starts_with("data:text/html") && ui_loaded_once) return NavigationVerdict::Cancel;
  if (is_engine_origin(url, base_url)) return NavigationVerdict::Allow;
  const auto parts = parse_absolute_url(url);
  if (!parts) return NavigationVerdict::Cancel;
  if (parts->scheme == "http" && (parts->host == "127.0.0.1" || parts->host == "localhost")) {
    return NavigationVerdict::Allow;
  }
  if ((!asset_scheme.empty() && parts->scheme == asset_scheme) || parts->scheme == "about" ||
      parts->scheme == "blob" || parts->scheme == "data") {
    return NavigationVerdict::Allow;
  }
  if (parts->scheme == "http" || parts->scheme == "https") return NavigationVerdict::OpenInBrowser;
  return NavigationVerdict::Cancel;
}

bool command_sender_trusted(std::string_view current_url, std::string_view base_url) {
  return is_engine_origin(current_url, base_url);
}

}  // namespace kivo::shell
