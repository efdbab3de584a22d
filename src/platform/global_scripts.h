#pragma once
// The scripts the shell injects into every page at document start, in order: the core bundle, then
// one bundle per service (start with the system, clipboard, deep links, dialogs, log, notifications,
// opener, updater, window state), each doing nothing without the core.
//
// Page-side interface they provide (only to pages that got the page key, see ipc_key_script):
//   window.__KIVO_IPC__.invoke(command, args) -> Promise   the IPC global
//   window.__KIVO_SHELL__.core.invoke(command, args)                   the same, on the global API object
//   window.__KIVO_SHELL__.window.getCurrentWindow() -> {label, minimize(), toggleMaximize(), startDragging(),
//                                                close(), isMaximized()}, each a Promise
//   window.__KIVO_SHELL__.event.listen(name, handler) -> Promise<unlisten()>; the handler gets
//                                                {event, id, payload}
//   window.__KIVO_SHELL__.autostart / .notification / .opener / ...   thin wrappers of the service commands
//   Elements with the attribute data-kivo-drag-region drag the window when pressed with the primary
//   button; a double press asks "plugin:window|internal_toggle_maximize".
// The shell answers calls through __KIVO_IPC__.settle and delivers events through
// __KIVO_IPC__.dispatch (see ipc_scripts below). Calls travel over the WebKit script message
// handler "kivo" with a per-process key that only the top frame's scripts of the trusted origin know.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kivo::platform {

inline constexpr std::string_view IPC_MESSAGE_HANDLER = "kivo";

const std::vector<std::string>& global_api_scripts();
// Base64 SHA-256 of the core bundle (44 characters).
std::string global_scripts_digest();

// Script that hands the per-process key to the core bundle of a page of `origin` (as the page's
// location.origin reads, "http://127.0.0.1:8384"); injected before it.
std::string ipc_key_script(const std::string& key, std::string_view origin);
// Script that answers call `id` in the page.
std::string ipc_settle_script(long long id, bool ok, const std::string& json_text);
// Script that delivers an event to the page's listeners; its value is how many got it (false or none
// in a page without the core).
std::string ipc_dispatch_script(std::string_view event, const nlohmann::json& payload);

}  // namespace kivo::platform
