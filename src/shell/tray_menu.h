#pragma once
// The tray icon and its menu, top to bottom.
#include <array>
#include <string_view>

namespace kivo::shell {

inline constexpr std::string_view TRAY_ICON_ID = "kivo-tray";
inline constexpr std::string_view TRAY_TOOLTIP = "Kivo";

inline constexpr std::string_view TRAY_ITEM_SHOW = "show";
inline constexpr std::string_view TRAY_ITEM_START_ALL = "start-all";
inline constexpr std::string_view TRAY_ITEM_STOP_ALL = "stop-all";
inline constexpr std::string_view TRAY_ITEM_QUIT = "quit";

struct TrayMenuEntry {
  std::string_view id;  // empty for the separator
  std::string_view label;
};

inline constexpr std::array<TrayMenuEntry, 5> TRAY_MENU{{
    {TRAY_ITEM_SHOW, "Open Kivo"},
    {TRAY_ITEM_START_ALL, "Start all"},
    {TRAY_ITEM_STOP_ALL, "Stop all"},
    {"", ""},
    {TRAY_ITEM_QUIT, "Quit"},
}};

// The page listens for this event; its payload is the item id.
inline constexpr std::string_view TRAY_EVENT = "kivo:tray";

}  // namespace kivo::shell
