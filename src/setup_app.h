#pragma once
// The hooks `run` installs; the shell implements them (src/setup_app.cpp and src/shell/).
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/result.h"

namespace kivo {

// The setup hook: called once on the main thread when the event loop is ready; an error is fatal.
Result<void> setup_app(platform::App& app);
// A later start of Kivo handed over its arguments and working folder.
void handle_second_instance(platform::App& app, const std::vector<std::string>& args, const std::string& cwd);
// Every window event (only window `main` exists).
void handle_window_event(platform::Window& window, platform::WindowEvent& event);
// Every run event, Ready after setup and Exit before the shell's clean-up.
void handle_run_event(platform::App& app, const platform::RunEvent& event);

}  // namespace kivo
