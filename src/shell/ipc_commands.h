#pragma once
// The shell's own IPC commands, which pages invoke by name (`is_portable`, `app_version`, `set_close_to_tray`,
// ...). `invoke_app_command` is the command handler `run` installs: it answers the calls it knows
// and returns false for every other name (the layer then answers "command ... not found").
#include "platform/app.h"

namespace kivo::shell {

bool invoke_app_command(platform::App& app, platform::Invoke& call);

}  // namespace kivo::shell
