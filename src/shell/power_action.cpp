#include "shell/power_action.h"

#include "shell/exit_sequence.h"

namespace kivo::shell {

void power_action(platform::App& app, std::string_view action) {
  if (action == "quit") {
    // As the tray's Quit: removals still in their undo window reach the engine first.
    quit_through_page(app);
  } else if (action == "shutdown") {
    if (app.power() != nullptr)
      app.power()->schedule_shutdown(SHUTDOWN_MESSAGE, std::chrono::seconds(SHUTDOWN_DELAY_SECONDS));
  } else if (action == "sleep") {
    if (app.power() != nullptr) app.power()->suspend();
  }
}

}  // namespace kivo::shell
