#pragma once
// The desktop application shell.
//
//   Builder b;                                   // default settings
//   b.add_autostart({{"--minimized"}})           // services start in the order they were added
//    .manage(std::make_shared<CloseToTray>())    // managed state, looked up by type
//    .invoke_handler(invoke_app_command)
//    .add_single_instance(handle_second_instance) // a second process hands over and exits 0 here
//    ... .setup(setup_app).on_window_event(handle_window_event);
//   auto app = std::move(b).build(context);       // the native shell (GTK + WebKitGTK on Linux)
//   (*app)->run(handle_run_event);                // never returns for the native shell
//
// `run` runs the event loop on the calling (main) thread. When the loop is ready it calls the setup
// hook once (an error is fatal: "Failed to setup app: " + text), then the run-event handler with Ready.
// `exit_app` ends the loop: the handler gets Exit, the shell cleans up (window state stored, tray and
// single-instance socket removed) and the process ends with the code. SIGTERM, SIGINT and SIGHUP ask
// for the same orderly exit with code 0, through the quit hook when one is set. `restart_app` cleans up, starts
// a new instance with the given arguments (those after the executable) and ends this one without the
// Exit event.
//
// Every hook (setup, window events, navigation, page load, tray, second instance, commands, run events)
// runs on the main thread. `run_on_main_thread`, `exit_app`, `emit_to_pages`, `find_window`,
// `eval_in_window`, `spawn_async_task` and the managed state may be used from any thread.
// Tests drive the same interface through the fake in tests/support/fake_platform.h.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/associations.h"
#include "platform/autostart.h"
#include "platform/clipboard.h"
#include "platform/context.h"
#include "platform/deep_link.h"
#include "platform/dialogs.h"
#include "platform/invoke.h"
#include "platform/notifications.h"
#include "platform/opener.h"
#include "platform/power.h"
#include "platform/result.h"
#include "platform/single_instance.h"
#include "platform/state.h"
#include "platform/tray.h"
#include "platform/updater.h"
#include "platform/window.h"
#include "platform/window_state.h"

namespace kivo::platform {

class App;

enum class RunEventKind { Ready, Exit };

struct RunEvent {
  RunEventKind kind = RunEventKind::Ready;
  int exit_code = 0;  // Exit only
};

using RunEventHandler = std::function<void(App&, const RunEvent&)>;
using SetupHook = std::function<Result<void>(App&)>;
using WindowEventHook = std::function<void(App&, Window&, WindowEvent&)>;
// Asked instead of `exit_app` when the system asks the process to end; it ends the process itself.
using QuitHook = std::function<void(App&)>;

enum class ServiceKind {
  Autostart,
  SingleInstance,
  DeepLink,
  Opener,
  Notifications,
  Updater,
  Dialogs,
  Clipboard,
  WindowState
};

// Everything the builder collected, in the order it was added.
struct AppSpec {
  std::vector<ServiceKind> services;
  AutostartConfig autostart;
  SecondInstanceCallback second_instance;
  SkippedArguments skipped_arguments;
  DeepLinkConfig deep_link;
  WindowStateConfig window_state;
  UpdaterFactory updater;
  std::shared_ptr<StateMap> state = std::make_shared<StateMap>();
  CommandHandler command_handler;
  SetupHook setup;
  WindowEventHook window_event;
  QuitHook quit;
};

class Builder {
 public:
  Builder& add_autostart(AutostartConfig config);
  template <class T>
  Builder& manage(std::shared_ptr<T> value) {
    spec_.state->manage(std::move(value));
    return *this;
  }
  Builder& invoke_handler(CommandHandler handler);
  Builder& add_single_instance(SecondInstanceCallback callback, SkippedArguments skipped = {});
  Builder& add_deep_link(DeepLinkConfig config = {});
  Builder& add_opener();
  Builder& add_notifications();
  Builder& add_updater(UpdaterFactory factory);
  Builder& add_dialogs();
  Builder& add_clipboard();
  Builder& add_window_state(WindowStateConfig config = {});
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventHook hook);
  Builder& on_quit_request(QuitHook hook);

  const AppSpec& spec() const { return spec_; }
  AppSpec take_spec() && { return std::move(spec_); }

  // Builds the native shell and starts its services in order.
  Result<std::unique_ptr<App>> build(AppContext context) &&;

 private:
  AppSpec spec_;
};

// The application handle. One per process; it outlives every thread that holds it.
class App {
 public:
  App(AppSpec spec, AppContext context);
  virtual ~App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Managed state.
  template <class T>
  std::shared_ptr<T> try_state() const {
    return spec_.state->try_get<T>();
  }
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    return spec_.state->manage(std::move(value));
  }

  const AppContext& context() const { return context_; }
  const AppSpec& spec() const { return spec_; }
  // The process's arguments, the executable path first.
  virtual const std::vector<std::string>& args() const = 0;

  // Event loop. The native shell never returns from it.
  virtual void run(RunEventHandler handler) = 0;
  // Queues a task for the event loop; fails once the loop has ended.
  virtual Result<void> run_on_main_thread(std::function<void()> task) = 0;
  // The same, `delay` from now.
  virtual Result<void> run_on_main_thread_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
  virtual void exit_app(int code) = 0;
  // The native shell does not return.
  virtual void restart_app(const std::vector<std::string>& args) = 0;
  virtual void cleanup_before_exit() = 0;
  // Runs a task detached on the shared async runtime.
  virtual void spawn_async_task(std::function<void()> task) = 0;

  // Windows and pages.
  virtual Result<std::shared_ptr<Window>> create_window(WindowConfig config) = 0;
  virtual std::shared_ptr<Window> find_window(std::string_view label) const = 0;
  virtual std::vector<std::shared_ptr<Window>> windows() const = 0;
  // Sends the event with its JSON payload to the listeners of every page.
  virtual Result<void> emit_to_pages(std::string_view event, const nlohmann::json& payload) = 0;

  virtual Result<void> create_tray(TrayConfig config) = 0;

  // Calls `on_ended` once, on the main thread, when the child process `pid` has ended. The child is
  // left for its Process to reap (try_wait).
  virtual Result<void> watch_process(int pid, std::function<void()> on_ended) = 0;

  // From now on every second start is told that its arguments were not taken, and why; it then ends
  // with exit code 1 and says so. The first reason given stays. Any thread; `exit_app` gives Closing.
  void refuse_handovers(HandoverRefusal why);
  HandoverRefusal handover_refusal() const { return static_cast<HandoverRefusal>(handover_refusal_.load()); }

  // An updater configured from the context; an error when the builder did not add the service or
  // its configuration is unusable.
  virtual Result<std::shared_ptr<Updater>> updater_build();

  // Services; null when the builder did not add them.
  Autostart* autostart() const { return autostart_.get(); }
  DeepLink* deep_link() const { return deep_link_.get(); }
  Opener* opener() const { return opener_.get(); }
  Notifications* notifications() const { return notifications_.get(); }
  Dialogs* dialogs() const { return dialogs_.get(); }
  Clipboard* clipboard() const { return clipboard_.get(); }
  WindowStateStore* window_state() const { return window_state_.get(); }

  // The system's own facilities, there in every application: power actions and the user's file
  // associations.
  Power* power() const { return power_.get(); }
  Associations* associations() const { return associations_.get(); }

 protected:
  AppSpec spec_;
  AppContext context_;
  std::unique_ptr<Autostart> autostart_;
  std::unique_ptr<DeepLink> deep_link_;
  std::unique_ptr<Opener> opener_;
  std::unique_ptr<Notifications> notifications_;
  std::unique_ptr<Dialogs> dialogs_;
  std::unique_ptr<Clipboard> clipboard_;
  std::unique_ptr<WindowStateStore> window_state_;
  std::unique_ptr<Power> power_;
  std::unique_ptr<Associations> associations_;
  std::atomic<int> handover_refusal_{static_cast<int>(HandoverRefusal::None)};
};

// The process's command line, recorded by main() before anything else.
void set_command_line(int argc, char** argv);
const std::vector<std::string>& command_line();

}  // namespace kivo::platform
