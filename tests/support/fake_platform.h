#pragma once
// A fake of the platform layer for tests without a display. FakeApp implements platform::App from a
// Builder's spec: windows record every operation, script and navigation; the tray, emitted events,
// exits and restarts are recorded; tasks for the main thread wait in a queue until `drain()` runs them
// on the test's thread (the "main thread" of the fake). Tests drive the shell's hooks through
// `start`, `navigate_page`, `finish_load`, `request_close`, `click_tray_item`, `second_start` and
// `invoke`. The services are fakes too (clipboard text, opened paths, scripted picker answers).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/app.h"

namespace kivo::testing {

namespace platform = kivo::platform;

class FakeApp;

class FakeWindow : public platform::Window {
 public:
  FakeWindow(FakeApp& app, platform::WindowConfig config);

  const std::string& label() const override { return config_.label; }
  std::string url() const override;
  Result<void> show() override;
  Result<void> hide() override;
  Result<void> unminimize() override;
  Result<void> minimize() override;
  Result<void> set_focus() override;
  Result<void> toggle_maximize() override;
  Result<bool> is_maximized() const override;
  Result<bool> is_visible() const override;
  Result<void> start_dragging() override;
  Result<void> close() override;
  Result<void> navigate(const std::string& url) override;
  Result<void> eval(const std::string& script) override;
  // Recorded as eval; `done` is queued for the main thread with `script_value` (none while
  // `scripts_lost` is set).
  Result<void> eval_checked(const std::string& script,
                            std::function<void(std::optional<std::string> value)> done) override;
  // What a script evaluated with eval_checked gives back.
  std::function<std::string(const std::string& script)> script_value = [](const std::string&) { return "null"; };
  Result<void> set_cookie(const platform::Cookie& cookie, std::function<void()> then) override;
  // Takes the matching cookies out of cookies(); recorded as "delete_cookies <name>".
  Result<void> delete_cookies(const std::string& url, const std::string& name) override;
  void revoke_trust() override;
  bool trust_revoked() const;
  Result<platform::WindowGeometry> geometry() const override;
  Result<void> apply_geometry(const platform::WindowGeometry& g, unsigned flags) override;
  // The one monitor's work area (1920 x 1080 at 0, 0 unless set); none while `set_no_monitor`.
  Result<platform::ScreenArea> work_area_at(int x, int y) const override;

  const platform::WindowConfig& config() const { return config_; }

  // The page navigates itself (a link, location.assign): the navigation hook decides; when it allows
  // the navigation the page loads (Started, then Finished). Returns the hook's answer.
  bool navigate_page(const std::string& url);
  // A page of the window asks for a new window (a link with a target): the new-window hook decides.
  void request_new_window(const std::string& url);
  // The current page finishes loading again (a reload) or `url` finishes loading.
  void finish_load(const std::string& url);
  // The page's process ends: the page is gone (its URL stays) and the hook hears of it.
  void end_web_process();
  // The window is destroyed without a close request (the clean-up at the end of the process).
  void destroy();
  // Scripts handed over from now on never run (the page's process is ending).
  std::atomic<bool> scripts_lost{false};
  // Scripts handed over with eval_checked from now on never finish (the page hangs).
  std::atomic<bool> scripts_hang{false};
  // Pages that load from now on start but never finish (until finish_load).
  std::atomic<bool> loads_stall{false};

  // Recorded: operations in order ("show", "hide", "unminimize", "minimize", "set_focus",
  // "toggle_maximize", "start_dragging", "close", "navigate <url>", "apply_geometry").
  std::vector<std::string> calls() const;
  std::vector<std::string> evals() const;
  // URLs that loaded (initial page included), in order.
  std::vector<std::string> loads() const;
  // Cookies put into the store, in order.
  std::vector<platform::Cookie> cookies() const;
  void clear_records();

  bool visible() const;
  bool minimized() const;
  bool maximized() const;
  bool focused() const;
  bool destroyed() const;

  // Failure injection: every operation fails (the web view is gone).
  void set_gone(bool gone);
  void set_geometry(const platform::WindowGeometry& g);
  void set_work_area(const platform::ScreenArea& area);
  void set_no_monitor(bool none);

 private:
  friend class FakeApp;
  void record(std::string call);
  void load(const std::string& url);

  FakeApp& app_;
  platform::WindowConfig config_;
  mutable std::mutex mu_;
  std::string url_;
  std::vector<std::string> calls_, evals_, loads_;
  std::vector<platform::Cookie> cookies_;
  platform::WindowGeometry geom_;
  platform::ScreenArea work_area_{0, 0, 1920, 1080};
  bool no_monitor_ = false;
  bool minimized_ = false, focused_ = false, destroyed_ = false, gone_ = false, trust_revoked_ = false;
};

class FakeClipboard : public platform::Clipboard {
 public:
  Result<std::string> read_clipboard_text() override;
  Result<void> write_clipboard_text(const std::string& text) override;
  std::optional<std::string> text;  // none: the clipboard holds no text
  bool fail = false;
  std::mutex mu;
};

class FakeOpener : public platform::Opener {
 public:
  Result<void> open_with_default_app(const std::string& path_or_url) override;
  Result<void> reveal_in_file_manager(const std::filesystem::path& path) override;
  std::vector<std::string> opened() const;
  std::vector<std::string> revealed() const;
  bool fail = false;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> opened_, revealed_;
};

class FakeNotifications : public platform::Notifications {
 public:
  bool is_permission_granted() override { return granted; }
  std::string request_permission() override { return granted ? "granted" : "denied"; }
  Result<void> notify(const platform::Notification& n) override;
  std::vector<platform::Notification> shown() const;
  bool granted = true;

 private:
  mutable std::mutex mu_;
  std::vector<platform::Notification> shown_;
};

class FakeAutostart : public platform::Autostart {
 public:
  explicit FakeAutostart(platform::AutostartConfig config) : config(std::move(config)) {}
  Result<void> enable() override;
  Result<void> disable() override;
  Result<bool> is_enabled() override;
  platform::AutostartConfig config;
  bool enabled = false;
  bool fail = false;
};

class FakeDeepLink : public platform::DeepLink {
 public:
  Result<void> register_url_scheme(const std::string& scheme) override;
  std::vector<std::string> registered;
  bool fail = false;
};

// Pickers answer from scripted queues (empty queue: cancel). Each completion runs on its own worker
// thread, as the real dialogs do; `wait_idle` joins them.
class FakeDialogs : public platform::Dialogs {
 public:
  ~FakeDialogs() override;
  void pick_folder_async(platform::DialogRequest request, platform::PathCompletion done) override;
  void pick_file_async(platform::DialogRequest request, platform::PathCompletion done) override;
  void pick_files_async(platform::DialogRequest request, platform::PathsCompletion done) override;

  void answer_next(std::optional<std::filesystem::path> path);
  void answer_next_many(std::optional<std::vector<std::filesystem::path>> paths);
  void wait_idle();
  std::vector<std::pair<std::string, platform::DialogRequest>> requests() const;  // ("folder"|"file"|"files", request)

 private:
  mutable std::mutex mu_;
  std::deque<std::optional<std::filesystem::path>> single_;
  std::deque<std::optional<std::vector<std::filesystem::path>>> many_;
  std::vector<std::pair<std::string, platform::DialogRequest>> requests_;
  std::vector<std::thread> workers_;
};

// Answers as scripted: the check's result, the chunks a download delivers (length, Content-Length),
// the download's and the installation's results. Counts the calls.
class FakeUpdater : public platform::Updater {
 public:
  Result<std::optional<platform::UpdateRecord>> updater_check() override;
  Result<std::string> updater_download(const platform::UpdateRecord& record,
                                       const platform::ChunkCallback& on_chunk) override;
  Result<std::string> updater_fetch(const std::string& url, std::uint64_t limit) override;
  Result<void> updater_verify_signature(std::string_view bytes, std::string_view signature_file,
                                        std::string_view file_name) override;
  Result<void> updater_install(const platform::UpdateRecord& record, const std::string& package) override;

  Result<std::optional<platform::UpdateRecord>> check_result = std::optional<platform::UpdateRecord>();
  std::vector<std::pair<std::size_t, std::optional<std::uint64_t>>> chunks;
  Result<std::string> download_result = std::string("package");
  Result<void> install_result = kivo::ok();
  std::function<void()> during_download;  // runs after the chunks, before the download returns
  std::atomic<int> downloads{0}, installs{0};
};

// Records the power requests.
class FakePower : public platform::Power {
 public:
  void schedule_shutdown(const std::string& message, std::chrono::seconds delay) override;
  void suspend() override;
  std::vector<std::string> calls() const;  // "shutdown <delay>s <message>", "suspend"

 private:
  mutable std::mutex mu_;
  std::vector<std::string> calls_;
};

// Records what the associations were set to; `fail` makes every call fail with that text.
class FakeAssociations : public platform::Associations {
 public:
  Result<void> register_default_handler(const platform::DefaultHandler& handler) override;
  std::vector<platform::DefaultHandler> registered;
  std::optional<std::string> fail;
};

// A context with the real manifest's grants is what tests usually want; this one is empty.
platform::AppContext empty_context();

struct InvokeResult {
  bool answered = false;
  bool ok = false;
  nlohmann::json value;  // the value, or the error text as a JSON string
  std::string text;      // the same as the JSON text the page receives
};

class FakeApp : public platform::App {
 public:
  FakeApp(platform::AppSpec spec, platform::AppContext context);
  // Builds from a builder, creating the fake of each added service. The single-instance service is
  // recorded only; `second_start` plays a later start.
  static std::unique_ptr<FakeApp> from(platform::Builder&& builder, platform::AppContext context = empty_context());
  ~FakeApp() override;

  void set_args(std::vector<std::string> args) { args_ = std::move(args); }
  const std::vector<std::string>& args() const override { return args_; }

  // Calls the setup hook, then (when it succeeds) the handler with Ready, and returns the setup result.
  // `run` does the same and ignores the result.
  Result<void> start(platform::RunEventHandler handler = nullptr);
  void run(platform::RunEventHandler handler) override;
  Result<void> run_on_main_thread(std::function<void()> task) override;
  // Kept until `run_timers` queues it.
  Result<void> run_on_main_thread_after(std::chrono::milliseconds delay, std::function<void()> task) override;
  // Queues every task waiting for its time (as if that time had come); returns how many, with their delays.
  std::vector<std::chrono::milliseconds> run_timers();
  // Queues the exit: `drain` delivers Exit to the run-event handler and cleans up.
  void exit_app(int code) override;
  void restart_app(const std::vector<std::string>& args) override;
  void cleanup_before_exit() override;
  void spawn_async_task(std::function<void()> task) override;

  Result<std::shared_ptr<platform::Window>> create_window(platform::WindowConfig config) override;
  std::shared_ptr<platform::Window> find_window(std::string_view label) const override;
  std::vector<std::shared_ptr<platform::Window>> windows() const override;
  Result<void> emit_to_pages(std::string_view event, const nlohmann::json& payload) override;
  Result<void> create_tray(platform::TrayConfig config) override;
  // The fake updater when a test set one, else the layer's own.
  Result<std::shared_ptr<platform::Updater>> updater_build() override;
  std::shared_ptr<FakeUpdater> fake_updater;

  // Runs queued main-thread tasks (also those queued meanwhile) until none is left; returns how many ran.
  std::size_t drain();
  // Waits for the async tasks started so far.
  void wait_async();

  std::shared_ptr<FakeWindow> window(std::string_view label) const;

  // Plays system events on the "main thread" (the caller's).
  bool request_close(std::string_view label);  // true when the hook prevented the close
  void click_tray_item(const std::string& id);
  void tray_icon_event(const platform::TrayIconEvent& event);
  // Answers as the running instance would at once: a refusal, or None when it passed the hand-over
  // on; the answer of the hook comes in `handover_answers`, one per start passed on, in order (none
  // while it has not answered).
  platform::HandoverRefusal second_start(const std::vector<std::string>& args, const std::string& cwd);
  std::vector<std::optional<platform::HandoverRefusal>> handover_answers() const;
  // Processes watched; `end_process` plays the end of one (its callback is queued for the main thread).
  Result<void> watch_process(int pid, std::function<void()> on_ended) override;
  void end_process(int pid);
  // A page in window `label` at `page_url` invokes a command; drains the queue before returning.
  InvokeResult invoke(const std::string& label, const std::string& page_url, const std::string& command,
                      const nlohmann::json& args = nlohmann::json::object());

  // Recorded.
  const std::optional<platform::TrayConfig>& tray() const { return tray_; }
  std::vector<std::pair<std::string, nlohmann::json>> emitted() const;
  std::optional<int> exit_code() const;
  bool exit_event_delivered() const { return exit_delivered_; }
  int restarts() const { return restarts_; }
  const std::vector<std::string>& restart_args() const { return restart_args_; }
  bool setup_ran() const { return setup_ran_; }
  bool cleaned_up() const { return cleaned_up_; }

  // Failure injection.
  bool fail_create_window = false;
  bool fail_create_tray = false;
  bool fail_emit = false;
  bool main_loop_ended = false;  // run_on_main_thread fails

  FakeClipboard* fake_clipboard() const { return static_cast<FakeClipboard*>(clipboard_.get()); }
  FakeOpener* fake_opener() const { return static_cast<FakeOpener*>(opener_.get()); }
  FakeNotifications* fake_notifications() const { return static_cast<FakeNotifications*>(notifications_.get()); }
  FakeAutostart* fake_autostart() const { return static_cast<FakeAutostart*>(autostart_.get()); }
  FakeDeepLink* fake_deep_link() const { return static_cast<FakeDeepLink*>(deep_link_.get()); }
  FakeDialogs* fake_dialogs() const { return static_cast<FakeDialogs*>(dialogs_.get()); }
  FakePower* fake_power() const { return static_cast<FakePower*>(power_.get()); }
  FakeAssociations* fake_associations() const { return static_cast<FakeAssociations*>(associations_.get()); }

 private:
  friend class FakeWindow;
  void deliver_window_event(FakeWindow& w, platform::WindowEvent& e);

  std::vector<std::string> args_{"kivo"};
  platform::RunEventHandler handler_;
  mutable std::mutex mu_;
  std::deque<std::function<void()>> queue_;
  std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows_;
  std::optional<platform::TrayConfig> tray_;
  std::vector<std::pair<std::string, nlohmann::json>> emitted_;
  std::optional<int> exit_code_;
  bool exit_delivered_ = false;
  int restarts_ = 0;
  std::vector<std::string> restart_args_;
  bool setup_ran_ = false;
  bool cleaned_up_ = false;
  std::vector<std::thread> async_;
  std::vector<std::optional<platform::HandoverRefusal>> answers_;
  std::multimap<int, std::function<void()>> watched_;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> timers_;
};

}  // namespace kivo::testing
