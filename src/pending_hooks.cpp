// Stand-in for the second-instance hook until the pending adds land; they replace this file.
#include "setup_app.h"
#include "shell/tray.h"

namespace kivo {

void handle_second_instance(platform::App& app, const std::vector<std::string>&, const std::string&) {
  shell::bring_main_window_to_front(app);
}

}  // namespace kivo
