#pragma once
// The tray icon and the window's way back from it.
#include "platform/app.h"

namespace kivo::shell {

// Show, unminimize and focus window "main"; each step runs whatever the one before did.
void bring_main_window_to_front(platform::App& app);

void handle_tray_menu_event(platform::App& app, const std::string& item_id);
void handle_tray_icon_event(platform::App& app, const platform::TrayIconEvent& event);

// The tray icon with its menu, wired to the two handlers above.
platform::TrayConfig main_tray_config(const platform::App& app);

}  // namespace kivo::shell
