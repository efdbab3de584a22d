#pragma once
// Permission grants for IPC commands (those a page invokes by name). A grant names windows by label pattern, pages by
// origin (local pages of the shell's own asset scheme, or URL patterns) and the commands it allows.
// Every command a page invokes is checked against the grants; a call no grant covers is refused.
//
// URL patterns: "scheme://host:port/path" where port may be "*" (any port, also none) and the path may
// end in "*" (any rest). A pattern without a path part admits every path.
#include <string>
#include <string_view>
#include <vector>

namespace kivo::platform {

// The shell's own scheme for its embedded assets ("kivo://localhost/index.html").
inline constexpr std::string_view APP_ASSET_SCHEME = "kivo";

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;      // label patterns; "*" matches every label
  bool local = true;                     // pages of APP_ASSET_SCHEME
  std::vector<std::string> remote_urls;  // URL patterns, in order
  std::vector<std::string> commands;     // "plugin:window|minimize", ...
};

// True when the page at `url` in window `label` may reach the shell at all (any command).
bool capability_covers(const Capability& cap, std::string_view label, std::string_view url);
// True when some grant allows `command` to the page at `url` in window `label`.
bool command_allowed(const std::vector<Capability>& caps, std::string_view label, std::string_view url,
                     std::string_view command);
// True when some grant covers the page (the rule for the application's own commands).
bool page_covered(const std::vector<Capability>& caps, std::string_view label, std::string_view url);

// Pattern matching, exposed for tests.
bool url_matches_pattern(std::string_view url, std::string_view pattern);

}  // namespace kivo::platform
