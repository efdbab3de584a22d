#pragma once
// The setup hook `run` installs; the shell's other hooks live in src/shell/.
#include "platform/app.h"
#include "platform/result.h"

namespace kivo {

// Called once on the main thread when the event loop is ready; an error is fatal.
Result<void> setup_app(platform::App& app);

}  // namespace kivo
