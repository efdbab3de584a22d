/*
 * Builds the tray icon's configuration and routes its events. Show and a double click on the icon
 * raise the main window. Start all and Stop all go to the pages as TRAY_EVENT with the item id as
 * payload, and Quit goes through quit_through_page. Any other id is ignored.
 */
#include "shell/tray.h"

#include "shell/exit_sequence.h"
#include "shell/main_page.h"
#include "shell/tray_menu.h"

namespace kivo::shell {

void bring_main_window_to_front(platform::App& app) {
  auto main = app.find_window(MAIN_WINDOW_LABEL);
  if (!main) return;
  (void)main->show();
  (void)main->unminimize();
  (void)main->set_focus();
}

void handle_tray_menu_event(platform::App& app, const std::string& item_id) {
  if (item_id == TRAY_ITEM_SHOW) {
    bring_main_window_to_front(app);
  } else if (item_id == TRAY_ITEM_START_ALL || item_id == TRAY_ITEM_STOP_ALL) {
    (void)app.emit_to_pages(TRAY_EVENT, item_id);
  } else if (item_id == TRAY_ITEM_QUIT) {
    quit_through_page(app);
  }
}

void handle_tray_icon_event(platform::App& app, const platform::TrayIconEvent& event) {
  if (event.kind == platform::TrayIconEventKind::DoubleClick) bring_main_window_to_front(app);
}

platform::TrayConfig main_tray_config(const platform::App& app) {
  platform::TrayConfig config;
  config.id = TRAY_ICON_ID;
  config.tooltip = TRAY_TOOLTIP;
  const auto& icon = app.context().default_window_icon;
  // The default window icon is copied only when it has a size and pixel data; otherwise
  // config.icon keeps its default.
  if (icon.width > 0 && icon.height > 0 && !icon.rgba.empty()) config.icon = icon;
  config.menu_on_left_click = false;
  for (const auto& entry : TRAY_MENU) {
    config.menu.push_back(entry.id.empty()
                              ? platform::TrayMenuItem::make_separator()
                              : platform::TrayMenuItem::item(std::string(entry.id), std::string(entry.label)));
  }
  config.on_menu_event = handle_tray_menu_event;
  config.on_icon_event = handle_tray_icon_event;
  return config;
}

}  // namespace kivo::shell
