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

// A "data:" URL of an HTML document (the media type read as the web view reads it: any case,
// blanks around it).
bool is_html_data_url(std::string_view url);

// The allow-list for an ordinary (non-command) navigation of the window's page; the first matching
// rule decides. The window goes only to the engine's pages and the shell's own; other web pages open
// in the browser. The frames of a page can reach only its own origin and blob: documents (the
// window's content policy), all of which this list admits, so it never turns a frame away.
NavigationVerdict judge_navigation(std::string_view url, std::string_view base_url, bool ui_loaded_once,
                                   std::string_view asset_scheme);

// A page asks for a new window (a link with a target, window.open): web pages open in the browser;
// nothing else happens, and no command ever runs from here.
NavigationVerdict judge_new_window(std::string_view url, std::string_view base_url);

// Commands are performed only while the window shows a page of the engine Kivo started
// (`trusted_origin`, its base URL; empty when it started none).
bool command_sender_trusted(std::string_view current_url, std::string_view trusted_origin);

}  // namespace kivo::shell
