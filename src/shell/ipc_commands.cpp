/*
 * Dispatches the page's app commands: each known name is answered through the call's responder,
 * either directly or through a helper, and unknown names return false so another dispatcher can
 * take them. Helpers check their arguments first and reject a wrong type with
 * invalid_argument_error. Taking the pending adds also marks the page ready, and the quit path
 * reads that flag.
 */
#include "shell/ipc_commands.h"

#include <utility>

#include "engine/data_location.h"
#include "platform/context.h"
#include "shell/app_state.h"
#include "shell/associations.h"
#include "shell/pending_adds.h"
#include "shell/plugin_files.h"
#include "shell/power_action.h"
#include "update/update_ipc_commands.h"

namespace kivo::shell {
namespace {

using json = nlohmann::json;

void set_close_to_tray(platform::App& app, platform::Invoke& call) {
  const auto it = call.args.find("value");
  // A missing "value" and a non-boolean one are both rejected.
  if (it == call.args.end() || !it->is_boolean()) {
    call.responder.reject(platform::invalid_argument_error(call.command, "value", "expected a boolean"));
    return;
  }
  // Without CloseToTray state the value is dropped, but the call still resolves.
  if (auto flag = app.try_state<CloseToTray>()) flag->value.store(it->get<bool>());
  call.responder.resolve(nullptr);
}

void take_pending_adds(platform::App& app, platform::Invoke& call) {
  std::vector<json> taken;
  if (auto adds = app.try_state<PendingAdds>()) {
    {
      std::lock_guard lock(adds->mutex);
      // Marks the page as listening; engine_page_up in the quit path reads ui_ready.
      adds->queue.ui_ready = true;
      // The items are moved out under the lock, leaving the queue empty for adds that arrive
      // later.
      taken = std::exchange(adds->queue.items, {});
    }
    // The caller has them now.
    forget_pending_adds(app, *adds, taken);
  }
  // Without PendingAdds state the answer is an empty array.
  call.responder.resolve(json(std::move(taken)));
}

void run_power_action(platform::App& app, platform::Invoke& call) {
  const auto it = call.args.find("action");
  if (it == call.args.end() || !it->is_string()) {
    call.responder.reject(platform::invalid_argument_error(call.command, "action", "expected a string"));
    return;
  }
  // Answered before the action: "quit" ends the process.
  call.responder.resolve(nullptr);
  // The string reaches power_action unchecked.
  power_action(app, it->get<std::string>());
}

}  // namespace

bool invoke_app_command(platform::App& app, platform::Invoke& call) {
  const std::string& name = call.command;
  if (name == "is_portable") {
    call.responder.resolve(engine::is_portable());
  } else if (name == "app_version") {
    call.responder.resolve(platform::version_to_string(app.context().package.version));
  } else if (name == "set_close_to_tray") {
    set_close_to_tray(app, call);
  } else if (name == "take_pending_adds") {
    take_pending_adds(app, call);
  } else if (name == "check_update") {
    update::check_update(app, call.responder);
  } else if (name == "install_update") {
    update::install_update(app, call.responder);
  } else if (name == "bundled_plugin_paths") {
    call.responder.resolve(json(bundled_plugin_paths(app)));
  } else if (name == "power_action") {
    run_power_action(app, call);
  } else if (name == "register_default_handler") {
    // A failed registration rejects with the error text from register_associations.
    if (auto registered = register_associations(app)) call.responder.resolve(nullptr);
    else call.responder.reject(registered.error());
  } else {
    // Known names always return true, whether they resolved or rejected.
    return false;
  }
  return true;
}

}  // namespace kivo::shell
