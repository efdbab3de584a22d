/*
 * Maps navigation URLs to command kinds through one fixed prefix table. Parsing returns the first
 * kind whose prefix starts the URL, with the rest of the URL as payload. The reverse lookup gives
 * a kind's prefix.
 */
#include "shell/page_commands.h"

#include <array>
#include <utility>

namespace kivo::shell {
namespace {

using K = NavigationCommandKind;

// Each prefix ends with its only colon, so no prefix begins another, and the order of entries does
// not change what parsing finds.
constexpr std::array<std::pair<K, std::string_view>, 17> PREFIXES{{
    {K::Open, "kivo-open:"},
    {K::Reveal, "kivo-reveal:"},
    {K::Power, "kivo-power:"},
    {K::SetDefault, "kivo-setdefault:"},
    {K::SetCloseToTray, "kivo-setclosetotray:"},
    {K::CheckUpdate, "kivo-checkupdate:"},
    {K::InstallUpdate, "kivo-install-update:"},
    {K::ReadClip, "kivo-readclip:"},
    {K::PickPlugin, "kivo-pickplugin:"},
    {K::SavePluginTmp, "kivo-saveplugintmp:"},
    {K::PickFolder, "kivo-pickfolder:"},
    {K::PickFile, "kivo-pickfile:"},
    {K::SetDataDir, "kivo-setdatadir:"},
    {K::SetStartMin, "kivo-setstartmin:"},
    {K::Quit, "kivo-quit:"},
    {K::Hide, "kivo-hide:"},
    {K::CreateTorrent, "kivo-createtorrent:"},
}};

}  // namespace

std::optional<NavigationCommand> parse_navigation_command(std::string_view url) {
  for (const auto& [kind, prefix] : PREFIXES) {
    // "kivo-open:abc" gives Open with payload "abc"; "kivo-quit:" gives Quit with an empty
    // payload.
    if (url.starts_with(prefix)) return NavigationCommand{kind, url.substr(prefix.size())};
  }
  return std::nullopt;
}

std::string_view navigation_command_prefix(NavigationCommandKind kind) {
  for (const auto& [k, prefix] : PREFIXES) {
    if (k == kind) return prefix;
  }
  // An empty view for a kind that has no entry in the table.
  return {};
}

}  // namespace kivo::shell
