// Stand-ins for the shell's hooks until the shell's start-up lands; the shell replaces this file.
#include "manifest/app_manifest.h"
#include "platform/log.h"
#include "setup_app.h"

namespace kivo {

Result<void> setup_app(platform::App& app) {
  platform::WindowConfig w;
  w.label = "main";
  w.title = "Kivo";
  w.url = "data:text/html;charset=utf-8,<!doctype html><title>Kivo</title><body style='background:%230d1117'></body>";
  w.inner_size = {1240, 780};
  w.min_inner_size = platform::LogicalSize{760, 480};
  w.decorations = false;
  w.visible = false;
  w.background = w.webview_background = platform::Rgba{13, 17, 23, 255};
  w.native_drag_drop = false;
  auto win = app.create_window(std::move(w));
  if (!win) return err(win.error());
  if (auto* ws = app.window_state()) (void)ws->restore_state(**win, platform::STATE_SIZE | platform::STATE_POSITION | platform::STATE_MAXIMIZED);
  (void)(*win)->show();
  log::info("main window created");
  return ok();
}

void handle_second_instance(platform::App& app, const std::vector<std::string>&, const std::string&) {
  if (auto w = app.find_window("main")) {
    (void)w->show();
    (void)w->unminimize();
    (void)w->set_focus();
  }
}

void handle_window_event(platform::Window&, platform::WindowEvent&) {}

void handle_run_event(platform::App&, const platform::RunEvent&) {}

}  // namespace kivo
