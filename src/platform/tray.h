#pragma once
// The tray (notification-area) icon with its menu. `App::create_tray` builds the menu items, the menu
// and the icon in that order and fails with the first error. Menu choices reach `on_menu_event` with
// the item's id and icon clicks reach `on_icon_event`, both on the main thread. The Linux tray is an
// application indicator: it opens the menu on any click and reports no icon clicks of its own.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/context.h"

namespace kivo::platform {

class App;

struct TrayMenuItem {
  std::string id;  // empty for a separator
  std::string label;
  bool enabled = true;
  bool separator = false;

  static TrayMenuItem item(std::string id, std::string label) { return {std::move(id), std::move(label)}; }
  static TrayMenuItem make_separator() { return {"", "", true, true}; }
};

enum class MouseButton { Left, Right, Middle };
enum class TrayIconEventKind { Click, DoubleClick, Enter, Move, Leave };

struct TrayIconEvent {
  TrayIconEventKind kind = TrayIconEventKind::Click;
  MouseButton button = MouseButton::Left;
  double x = 0, y = 0;
};

struct TrayConfig {
  std::string id;
  std::string tooltip;
  std::optional<Icon> icon;        // none: no icon image is set
  bool menu_on_left_click = true;  // false: the menu opens on the right button only
  std::vector<TrayMenuItem> menu;
  std::function<void(App&, const std::string& item_id)> on_menu_event;
  std::function<void(App&, const TrayIconEvent&)> on_icon_event;
};

}  // namespace kivo::platform
