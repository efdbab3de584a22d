/*
 * Opens the page's folder, file and plugin dialogs without blocking, and reports each outcome to
 * the main window as a call to a bridge callback. When the app has no dialog service, the report
 * runs at once with nothing chosen, so the page still gets its answer. The folder and file reports
 * send one quoted string, empty when nothing was chosen. The plugin report sends a JSON array of
 * path strings.
 */
#include "shell/pickers.h"

#include <nlohmann/json.hpp>

#include "bridge/bridge_protocol.h"
#include "bridge/reply_script.h"
#include "platform/common/text.h"
#include "shell/main_page.h"

namespace kivo::shell {
namespace {

namespace fs = std::filesystem;

std::string path_text(const fs::path& path) { return platform::lossy_utf8(path.string()); }

// A choice that is no path reads as nothing chosen.
std::string chosen_text(const std::optional<fs::path>& chosen) {
  // A cancel (none) and an empty path both give "", so the page cannot tell them apart.
  return chosen && !chosen->empty() ? path_text(*chosen) : std::string();
}

}  // namespace

void pick_folder_for_ui(platform::App& app) {
  if (app.dialogs() == nullptr) return report_picked_folder(app, std::nullopt);
  // The completion holds `app` by reference, so the app must outlive the dialog.
  app.dialogs()->pick_folder_async({FOLDER_PICKER_TITLE, {}}, [&app](std::optional<fs::path> folder) {
    report_picked_folder(app, std::move(folder));
  });
}

void pick_file_for_ui(platform::App& app) {
  if (app.dialogs() == nullptr) return report_picked_file(app, std::nullopt);
  app.dialogs()->pick_file_async({FILE_PICKER_TITLE, {}},
                                 [&app](std::optional<fs::path> file) { report_picked_file(app, std::move(file)); });
}

void pick_plugins_for_ui(platform::App& app) {
  if (app.dialogs() == nullptr) return report_picked_plugins(app, std::nullopt);
  // One filter, named by PLUGIN_FILTER_NAME, that admits only the "py" extension.
  platform::DialogRequest request{PLUGIN_PICKER_TITLE, {{PLUGIN_FILTER_NAME, {"py"}}}};
  app.dialogs()->pick_files_async(std::move(request), [&app](std::optional<std::vector<fs::path>> files) {
    report_picked_plugins(app, std::move(files));
  });
}

void report_picked_folder(platform::App& app, std::optional<fs::path> folder) {
  (void)bridge::reply_to_main(app, bridge::text_reply_script(bridge::FOLDER_PICKED_CALLBACK, chosen_text(folder)));
}

void report_picked_file(platform::App& app, std::optional<fs::path> file) {
  (void)bridge::reply_to_main(app, bridge::text_reply_script(bridge::FILE_PICKED_CALLBACK, chosen_text(file)));
}

void report_picked_plugins(platform::App& app, std::optional<std::vector<fs::path>> files) {
  // On a cancel the array stays empty and is sent as "[]". With the replace handler, dump
  // substitutes invalid UTF-8 instead of throwing.
  nlohmann::json list = nlohmann::json::array();
  if (files) {
    // Empty paths are left out, as in chosen_text.
    for (const auto& f : *files)
      if (!f.empty()) list.push_back(path_text(f));
  }
  (void)bridge::reply_to_main(
      app, bridge::reply_script(bridge::PLUGIN_PICKED_CALLBACK,
                                list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

}  // namespace kivo::shell
