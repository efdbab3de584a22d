#pragma once
// The names of the page bridge, the one definition on the shell's side: the page navigates window
// "main" to a command's prefix and its payload, and the shell answers by calling one of the page's
// callbacks. The page's own copy is webui/src/shell/bridge_protocol.ts; a unit test compares the two,
// since a name one side does not know is cancelled or dropped without a word.
#include <array>
#include <string_view>
#include <utility>

namespace kivo::bridge {

enum class NavigationCommandKind {
  Open,
  Reveal,
  Power,
  SetDefault,
  SetCloseToTray,
  CheckUpdate,
  InstallUpdate,
  ReadClip,
  PickPlugin,
  SavePluginTmp,
  PickFolder,
  PickFile,
  SetDataDir,
  SetStartMin,
  Quit,
  Hide,
  CreateTorrent,
  Added,
};

// Each prefix ends with its colon; none is a prefix of another.
inline constexpr std::array<std::pair<NavigationCommandKind, std::string_view>, 18> NAVIGATION_COMMAND_PREFIXES{{
    {NavigationCommandKind::Open, "kivo-open:"},
    {NavigationCommandKind::Reveal, "kivo-reveal:"},
    {NavigationCommandKind::Power, "kivo-power:"},
    {NavigationCommandKind::SetDefault, "kivo-setdefault:"},
    {NavigationCommandKind::SetCloseToTray, "kivo-setclosetotray:"},
    {NavigationCommandKind::CheckUpdate, "kivo-checkupdate:"},
    {NavigationCommandKind::InstallUpdate, "kivo-install-update:"},
    {NavigationCommandKind::ReadClip, "kivo-readclip:"},
    {NavigationCommandKind::PickPlugin, "kivo-pickplugin:"},
    {NavigationCommandKind::SavePluginTmp, "kivo-saveplugintmp:"},
    {NavigationCommandKind::PickFolder, "kivo-pickfolder:"},
    {NavigationCommandKind::PickFile, "kivo-pickfile:"},
    {NavigationCommandKind::SetDataDir, "kivo-setdatadir:"},
    {NavigationCommandKind::SetStartMin, "kivo-setstartmin:"},
    {NavigationCommandKind::Quit, "kivo-quit:"},
    {NavigationCommandKind::Hide, "kivo-hide:"},
    {NavigationCommandKind::CreateTorrent, "kivo-createtorrent:"},
    // The page has the pending adds named in the payload (the clock, a colon, their ids apart by commas).
    {NavigationCommandKind::Added, "kivo-added:"},
}};

// The page's callbacks, each answering the commands named beside it.
inline constexpr std::string_view CLIP_CALLBACK = "__kivoClip";                       // readclip
inline constexpr std::string_view UPDATE_RESULT_CALLBACK = "__kivoUpdateResult";      // checkupdate, install-update
inline constexpr std::string_view UPDATE_PROGRESS_CALLBACK = "__kivoUpdateProgress";  // install-update
inline constexpr std::string_view PLUGIN_PICKED_CALLBACK = "__kivoPluginPicked";      // pickplugin
inline constexpr std::string_view PLUGIN_TMP_CALLBACK = "__kivoPluginTmp";            // saveplugintmp
inline constexpr std::string_view FOLDER_PICKED_CALLBACK = "__kivoFolderPicked";      // pickfolder
inline constexpr std::string_view FILE_PICKED_CALLBACK = "__kivoFilePicked";          // pickfile
inline constexpr std::string_view TORRENT_CREATED_CALLBACK = "__kivoTorrentCreated";  // createtorrent
inline constexpr std::string_view OPENED_CALLBACK = "__kivoOpened";                   // open

inline constexpr std::array<std::string_view, 9> PAGE_CALLBACKS{
    CLIP_CALLBACK,          UPDATE_RESULT_CALLBACK,   UPDATE_PROGRESS_CALLBACK,
    PLUGIN_PICKED_CALLBACK, PLUGIN_TMP_CALLBACK,      FOLDER_PICKED_CALLBACK,
    FILE_PICKED_CALLBACK,   TORRENT_CREATED_CALLBACK, OPENED_CALLBACK,
};

}  // namespace kivo::bridge
