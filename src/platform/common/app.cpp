/*
 * Collects the builder's options into an AppSpec that the App then owns, and holds the process
 * command line and version text helpers. Each add_ method that enables a service stores its config
 * and appends its kind to spec_.services, so the list keeps the order of the calls. Calling one
 * twice appends the kind twice and keeps only the last config. The setup, event and quit hooks and
 * the command handler only replace a field and add no kind.
 */
#include "platform/app.h"

#include <mutex>

namespace kivo::platform {

Builder& Builder::add_autostart(AutostartConfig config) {
  spec_.autostart = std::move(config);
  spec_.services.push_back(ServiceKind::Autostart);
  return *this;
}
Builder& Builder::invoke_handler(CommandHandler handler) {
  spec_.command_handler = std::move(handler);
  return *this;
}
Builder& Builder::add_single_instance(SecondInstanceCallback callback, SkippedArguments skipped) {
  spec_.second_instance = std::move(callback);
  spec_.skipped_arguments = std::move(skipped);
  spec_.services.push_back(ServiceKind::SingleInstance);
  return *this;
}
Builder& Builder::add_deep_link(DeepLinkConfig config) {
  spec_.deep_link = std::move(config);
  spec_.services.push_back(ServiceKind::DeepLink);
  return *this;
}
Builder& Builder::add_opener() {
  spec_.services.push_back(ServiceKind::Opener);
  return *this;
}
Builder& Builder::add_notifications() {
  spec_.services.push_back(ServiceKind::Notifications);
  return *this;
}
Builder& Builder::add_updater(UpdaterFactory factory) {
  spec_.updater = std::move(factory);
  spec_.services.push_back(ServiceKind::Updater);
  return *this;
}
Builder& Builder::add_dialogs() {
  spec_.services.push_back(ServiceKind::Dialogs);
  return *this;
}
Builder& Builder::add_clipboard() {
  spec_.services.push_back(ServiceKind::Clipboard);
  return *this;
}
Builder& Builder::add_window_state(WindowStateConfig config) {
  spec_.window_state = std::move(config);
  spec_.services.push_back(ServiceKind::WindowState);
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  spec_.setup = std::move(hook);
  return *this;
}
Builder& Builder::on_window_event(WindowEventHook hook) {
  spec_.window_event = std::move(hook);
  return *this;
}
Builder& Builder::on_quit_request(QuitHook hook) {
  spec_.quit = std::move(hook);
  return *this;
}

App::App(AppSpec spec, AppContext context) : spec_(std::move(spec)), context_(std::move(context)) {}

void App::refuse_handovers(HandoverRefusal why) {
  // Only the first reason sticks: the exchange succeeds only while the stored value is still None,
  // so later calls leave it unchanged.
  int none = static_cast<int>(HandoverRefusal::None);
  (void)handover_refusal_.compare_exchange_strong(none, static_cast<int>(why));
}

namespace {
std::mutex g_cmdline_mu;
std::vector<std::string> g_cmdline;
}  // namespace

// Copies argv under the lock; a later call replaces the whole list.
void set_command_line(int argc, char** argv) {
  std::lock_guard lock(g_cmdline_mu);
  g_cmdline.assign(argv, argv + argc);
}

const std::vector<std::string>& command_line() {
  std::lock_guard lock(g_cmdline_mu);
  return g_cmdline;
}

// Joins the three parts with dots; for example 1, 4, 0 gives "1.4.0".
std::string version_to_string(const Version& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

}  // namespace kivo::platform
