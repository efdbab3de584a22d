#pragma once
// The Linux shell (GTK 3 + WebKitGTK 4.1): internal to the Linux platform code.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/app.h"
#include "platform/glib/deep_link_linux.h"
#include "platform/gtk/associations_linux.h"

namespace kivo::platform {

class LinuxWindow;

// Implemented by the tray and the single-instance guard; destroying one removes it.
class LinuxTray {
 public:
  virtual ~LinuxTray() = default;
};
class SingleInstanceServer {
 public:
  virtual ~SingleInstanceServer() = default;
};

// Queues a task for the GTK main loop (FIFO with the other tasks).
void post_to_main(std::function<void()> task);
bool on_main_thread();

class LinuxApp final : public App {
 public:
  LinuxApp(AppSpec spec, AppContext context);
  ~LinuxApp() override;

  // Starts the services in the order they were added; the single-instance check comes first and may
  // end this process.
  Result<void> start();

  const std::vector<std::string>& args() const override { return args_; }
  void run(RunEventHandler handler) override;
  Result<void> run_on_main_thread(std::function<void()> task) override;
  Result<void> run_on_main_thread_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  void exit_app(int code) override;
  void restart_app(const std::vector<std::string>& args) override;
  void cleanup_before_exit() override;
  void spawn_async_task(std::function<void()> task) override;

  Result<std::shared_ptr<Window>> create_window(WindowConfig config) override;
  std::shared_ptr<Window> find_window(std::string_view label) const override;
  std::vector<std::shared_ptr<Window>> windows() const override;
  Result<void> emit_to_pages(std::string_view event, const nlohmann::json& payload) override;
  Result<void> create_tray(TrayConfig config) override;
  Result<void> watch_process(int pid, std::function<void()> on_ended) override;

  // For the windows.
  WebKitWebContext* web_context() const { return web_context_; }
  bool automation() const { return automation_; }
  const std::string& ipc_key() const { return ipc_key_; }
  void window_destroyed(const std::string& label);
  void deliver_window_event(Window& window, WindowEvent& event);
  void handle_ipc(const std::shared_ptr<LinuxWindow>& window, const std::string& message);
  // The view WebDriver's session drives (the first window's).
  WebKitWebView* automation_view() const;

 private:
  void handover(std::vector<std::string> args, std::string cwd, HandoverReply reply);
  void setup_web_context();
  void end_web_processes();

  std::vector<std::string> args_;
  RunEventHandler handler_;
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<LinuxWindow>, std::less<>> windows_;
  std::unique_ptr<LinuxTray> tray_;
  std::unique_ptr<SingleInstanceServer> single_instance_;
  WebKitWebContext* web_context_ = nullptr;
  bool automation_ = false;
  std::string ipc_key_;
  std::atomic<bool> loop_ended_{false};
  std::atomic<bool> exiting_{false};
  int exit_code_ = 0;
  bool setup_done_ = false;
  bool cleaned_up_ = false;
  std::vector<std::tuple<std::vector<std::string>, std::string, HandoverReply>> early_handovers_;
};

// Service factories of the Linux implementation.
std::unique_ptr<Autostart> make_autostart(const AutostartConfig& config, const AppContext& context);
std::unique_ptr<Opener> make_opener();
std::unique_ptr<Notifications> make_notifications(const AppContext& context);
std::unique_ptr<Dialogs> make_dialogs();
std::unique_ptr<Clipboard> make_clipboard();
std::unique_ptr<Power> make_power();
Result<std::unique_ptr<LinuxTray>> make_tray(App& app, TrayConfig config);

// Listens on the per-user socket; hands this start over and ends the process when another instance
// already listens. Takes a second start's arguments and working folder; or says why it does not.
// Gets each hand-over on the main thread, with the reply that answers it (now or later).
using HandoverCallback = std::function<void(std::vector<std::string>, std::string, HandoverReply)>;
Result<std::unique_ptr<SingleInstanceServer>> start_single_instance(const std::string& identifier,
                                                                    HandoverCallback on_handover,
                                                                    const SkippedArguments& skipped);
void stop_single_instance(SingleInstanceServer& server);

GdkPixbuf* pixbuf_from_icon(const Icon& icon);

}  // namespace kivo::platform
