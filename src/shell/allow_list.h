#pragma once
// Which navigations window "main" may make, and which pages may send it commands.
#include <string_view>

namespace kivo::shell {

enum class NavigationVerdict {
  Allow,
  Cancel,
  OpenInBrowser,  // cancel, and hand the URL to the default application
};

// True when `url` has the scheme, host and port of `base_url` (a missing port is the scheme's
// default). A `base_url` that is not an absolute URL matches nothing.
bool is_engine_origin(std::string_view url, std::string_view base_url);

// The allow-list for an ordinary (non-command) navigation; the first matching rule decides.
NavigationVerdict judge_navigation(std::string_view url, std::string_view base_url, bool ui_loaded_once,
                                   std::string_view asset_scheme);

// Commands are performed only while the window shows a page of the engine; any other loopback page
// the allow-list admits must not reach the desktop services.
bool command_sender_trusted(std::string_view current_url, std::string_view base_url);

}  // namespace kivo::shell
