/*
 * Dispatches the page's app commands by name: "app_version" answers with the package version,
 * "set_close_to_tray" stores a boolean, and a fixed set of other names is rejected as unavailable
 * in this build. Any other name returns false, so the caller can hand the call to another
 * dispatcher.
 */
#include "shell/commands.h"

#include "lib.h"
#include "platform/context.h"

namespace kivo::shell {
namespace {

using json = nlohmann::json;

void set_close_to_tray(platform::App& app, platform::Invoke& call) {
  const auto it = call.args.find("value");
  // A missing "value" and a non-boolean one are both rejected before any state is touched.
  if (it == call.args.end() || !it->is_boolean()) {
    call.responder.reject(platform::invalid_argument_error(call.command, "value", "expected a boolean"));
    return;
  }
  // Without CloseToTray state the value is dropped, yet the call still resolves.
  if (auto flag = app.try_state<CloseToTray>()) flag->value.store(it->get<bool>());
  call.responder.resolve(nullptr);
}

}  // namespace

bool invoke_app_command(platform::App& app, platform::Invoke& call) {
  if (call.command == "app_version") {
    call.responder.resolve(platform::version_to_string(app.context().package.version));
  } else if (call.command == "set_close_to_tray") {
    set_close_to_tray(app, call);
  } else if (call.command == "is_portable" || call.command == "power_action" || call.command == "check_update" ||
             call.command == "install_update" || call.command == "take_pending_adds" ||
             call.command == "bundled_plugin_paths" || call.command == "register_default_handler") {
    call.responder.reject("command " + call.command + " is not available in this build");
  } else {
    return false;
  }
  return true;
}

}  // namespace kivo::shell
