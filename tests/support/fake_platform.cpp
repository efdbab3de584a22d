/*
 * Provides in-memory fakes of the platform layer for tests: windows that record each call and run
 * their page hooks synchronously, simple services with fail switches, and an app that holds
 * main-thread tasks, timers and process-end callbacks in queues until a test calls drain or
 * run_timers. Background work, such as dialog answers and async tasks, runs on real threads that
 * wait_idle and wait_async join. Each window has its own mutex and the app has one more. Hooks and
 * queued tasks run after those locks are released, so they may call back into the fakes, and
 * accessors return copies of the recorded lists.
 */
#include "support/fake_platform.h"

namespace kivo::testing {

using platform::WindowEvent;
using platform::WindowEventKind;

// ---- FakeWindow

FakeWindow::FakeWindow(FakeApp& app, platform::WindowConfig config) : app_(app), config_(std::move(config)) {
  // The starting geometry mirrors the config, so a window made invisible or undecorated reports
  // that before any call.
  geom_.width = static_cast<int>(config_.inner_size.width);
  geom_.height = static_cast<int>(config_.inner_size.height);
  geom_.visible = config_.visible;
  geom_.decorated = config_.decorations;
}

void FakeWindow::record(std::string call) {
  std::lock_guard lock(mu_);
  calls_.push_back(std::move(call));
}

std::string FakeWindow::url() const {
  std::lock_guard lock(mu_);
  return url_;
}

// Each generated operation fails without recording once the window is gone or destroyed. Otherwise
// it records its own name, applies its state change, and returns ok after the lock is released.
#define KIVO_FAKE_OP(name, body)                                 \
  Result<void> FakeWindow::name() {                              \
    {                                                            \
      std::lock_guard lock(mu_);                                 \
      if (gone_ || destroyed_) return err("the window is gone"); \
      calls_.push_back(#name);                                   \
      body;                                                      \
    }                                                            \
    return ok();                                                 \
  }

KIVO_FAKE_OP(show, geom_.visible = true)
KIVO_FAKE_OP(hide, geom_.visible = false; focused_ = false)
KIVO_FAKE_OP(unminimize, minimized_ = false)
KIVO_FAKE_OP(minimize, minimized_ = true; focused_ = false)
KIVO_FAKE_OP(set_focus, focused_ = true)
KIVO_FAKE_OP(toggle_maximize, geom_.maximized = !geom_.maximized)
KIVO_FAKE_OP(start_dragging, (void)0)
#undef KIVO_FAKE_OP

Result<bool> FakeWindow::is_maximized() const {
  // Unlike the operations above, the queries check only gone, so a destroyed window still answers.
  std::lock_guard lock(mu_);
  if (gone_) return err("the window is gone");
  return geom_.maximized;
}

Result<bool> FakeWindow::is_visible() const {
  std::lock_guard lock(mu_);
  if (gone_) return err("the window is gone");
  return geom_.visible;
}

Result<void> FakeWindow::close() {
  {
    std::lock_guard lock(mu_);
    if (gone_ || destroyed_) return err("the window is gone");
    calls_.push_back("close");
  }
  // The window lock is released first because request_close looks the window up and may lock it
  // again to mark it destroyed.
  app_.request_close(config_.label);
  return ok();
}

void FakeWindow::destroy() {
  std::lock_guard lock(mu_);
  destroyed_ = true;
}

void FakeWindow::load(const std::string& url) {
  {
    std::lock_guard lock(mu_);
    url_ = url;
    loads_.push_back(url);
  }
  // Hooks run outside the lock. A load reports Started, then Finished, unless loads_stall holds
  // Finished back for finish_load to send later.
  if (config_.on_page_load) {
    config_.on_page_load(platform::PageLoadEvent::Started, url);
    if (!loads_stall) config_.on_page_load(platform::PageLoadEvent::Finished, url);
  }
}

Result<void> FakeWindow::navigate(const std::string& url) {
  {
    std::lock_guard lock(mu_);
    if (gone_ || destroyed_) return err("the window is gone");
    calls_.push_back("navigate " + url);
  }
  // The navigation hook may refuse the URL; navigate still returns ok, having recorded the
  // attempt.
  navigate_page(url);
  return ok();
}

bool FakeWindow::navigate_page(const std::string& url) {
  // Without a hook every URL is allowed; the return value tells whether the page was loaded.
  const bool allowed = !config_.on_navigation || config_.on_navigation(url);
  if (allowed) load(url);
  return allowed;
}

void FakeWindow::request_new_window(const std::string& url) {
  if (config_.on_new_window) config_.on_new_window(url);
}

// Completes a load left open by loads_stall: only Finished is reported, and the URL is recorded
// again.
void FakeWindow::finish_load(const std::string& url) {
  {
    std::lock_guard lock(mu_);
    url_ = url;
    loads_.push_back(url);
  }
  if (config_.on_page_load) config_.on_page_load(platform::PageLoadEvent::Finished, url);
}

Result<void> FakeWindow::eval(const std::string& script) {
  std::lock_guard lock(mu_);
  if (gone_ || destroyed_) return err("the web view is gone");
  evals_.push_back(script);
  return ok();
}

Result<void> FakeWindow::eval_checked(const std::string& script,
                                      std::function<void(std::optional<std::string> value)> done) {
  // The script is recorded first, so an eval on a gone web view fails before any value is made.
  if (auto recorded = eval(script); !recorded) return recorded;
  std::optional<std::string> value;
  // The value is null unless script_value supplies one, and it is absent when scripts_lost is set.
  if (!scripts_lost) value = script_value ? script_value(script) : "null";
  // The completion goes to the app's main-thread queue, so it runs only on a later drain; with
  // scripts_hang it never runs.
  if (done && !scripts_hang) (void)app_.run_on_main_thread([done = std::move(done), value] { done(value); });
  return ok();
}

Result<void> FakeWindow::delete_cookies(const std::string& url, const std::string& name) {
  std::lock_guard lock(mu_);
  if (gone_ || destroyed_) return err("the web view is gone");
  calls_.push_back("delete_cookies " + name);
  // Only cookies that match both the URL and the name are removed.
  std::erase_if(cookies_, [&](const platform::Cookie& c) { return c.url == url && c.name == name; });
  return ok();
}

void FakeWindow::revoke_trust() {
  std::lock_guard lock(mu_);
  trust_revoked_ = true;
}

bool FakeWindow::trust_revoked() const {
  std::lock_guard lock(mu_);
  return trust_revoked_;
}

void FakeWindow::end_web_process() {
  if (config_.on_web_process_gone) config_.on_web_process_gone();
}

Result<void> FakeWindow::set_cookie(const platform::Cookie& cookie, std::function<void()> then) {
  {
    std::lock_guard lock(mu_);
    if (gone_ || destroyed_) return err("the web view is gone");
    calls_.push_back("set_cookie " + cookie.name);
    cookies_.push_back(cookie);
  }
  // The continuation runs synchronously, after the lock is released.
  if (then) then();
  return ok();
}

std::vector<platform::Cookie> FakeWindow::cookies() const {
  std::lock_guard lock(mu_);
  return cookies_;
}

Result<platform::WindowGeometry> FakeWindow::geometry() const {
  std::lock_guard lock(mu_);
  if (gone_) return err("the window is gone");
  return geom_;
}

Result<void> FakeWindow::apply_geometry(const platform::WindowGeometry& g, unsigned flags) {
  std::lock_guard lock(mu_);
  if (gone_) return err("the window is gone");
  calls_.push_back("apply_geometry");
  // Only fields whose flag is set are copied. For example, STATE_SIZE|STATE_VISIBLE changes width,
  // height and visible and leaves position and the rest alone.
  if (flags & platform::STATE_SIZE) geom_.width = g.width, geom_.height = g.height;
  if (flags & platform::STATE_POSITION) geom_.x = g.x, geom_.y = g.y;
  if (flags & platform::STATE_MAXIMIZED) geom_.maximized = g.maximized;
  if (flags & platform::STATE_VISIBLE) geom_.visible = g.visible;
  if (flags & platform::STATE_DECORATIONS) geom_.decorated = g.decorated;
  if (flags & platform::STATE_FULLSCREEN) geom_.fullscreen = g.fullscreen;
  return ok();
}

// The coordinates are ignored; every point maps to the one stored work area.
Result<platform::ScreenArea> FakeWindow::work_area_at(int, int) const {
  std::lock_guard lock(mu_);
  if (gone_) return err("the window is gone");
  if (no_monitor_) return err("the display has no monitor");
  return work_area_;
}

void FakeWindow::set_work_area(const platform::ScreenArea& area) {
  std::lock_guard lock(mu_);
  work_area_ = area;
}

void FakeWindow::set_no_monitor(bool none) {
  std::lock_guard lock(mu_);
  no_monitor_ = none;
}

std::vector<std::string> FakeWindow::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}
std::vector<std::string> FakeWindow::evals() const {
  std::lock_guard lock(mu_);
  return evals_;
}
std::vector<std::string> FakeWindow::loads() const {
  std::lock_guard lock(mu_);
  return loads_;
}
void FakeWindow::clear_records() {
  std::lock_guard lock(mu_);
  calls_.clear();
  evals_.clear();
  loads_.clear();
}
bool FakeWindow::visible() const {
  std::lock_guard lock(mu_);
  return geom_.visible;
}
bool FakeWindow::minimized() const {
  std::lock_guard lock(mu_);
  return minimized_;
}
bool FakeWindow::maximized() const {
  std::lock_guard lock(mu_);
  return geom_.maximized;
}
bool FakeWindow::focused() const {
  std::lock_guard lock(mu_);
  return focused_;
}
bool FakeWindow::destroyed() const {
  std::lock_guard lock(mu_);
  return destroyed_;
}
void FakeWindow::set_gone(bool gone) {
  std::lock_guard lock(mu_);
  gone_ = gone;
}
void FakeWindow::set_geometry(const platform::WindowGeometry& g) {
  std::lock_guard lock(mu_);
  geom_ = g;
}

// ---- services

Result<std::string> FakeClipboard::read_clipboard_text() {
  std::lock_guard lock(mu);
  // A read fails when the fail switch is on or when nothing has been written yet.
  if (fail || !text) return err("the clipboard holds no text");
  return *text;
}

Result<void> FakeClipboard::write_clipboard_text(const std::string& t) {
  std::lock_guard lock(mu);
  if (fail) return err("the clipboard is not available");
  text = t;
  return ok();
}

Result<void> FakeOpener::open_with_default_app(const std::string& path_or_url) {
  std::lock_guard lock(mu_);
  if (fail) return err("no application to open " + path_or_url);
  opened_.push_back(path_or_url);
  return ok();
}

Result<void> FakeOpener::reveal_in_file_manager(const std::filesystem::path& path) {
  std::lock_guard lock(mu_);
  if (fail) return err("no file manager");
  revealed_.push_back(path.string());
  return ok();
}

std::vector<std::string> FakeOpener::opened() const {
  std::lock_guard lock(mu_);
  return opened_;
}
std::vector<std::string> FakeOpener::revealed() const {
  std::lock_guard lock(mu_);
  return revealed_;
}

Result<void> FakeNotifications::notify(const platform::Notification& n) {
  std::lock_guard lock(mu_);
  shown_.push_back(n);
  return ok();
}
std::vector<platform::Notification> FakeNotifications::shown() const {
  std::lock_guard lock(mu_);
  return shown_;
}

Result<void> FakeAutostart::enable() {
  if (fail) return err("cannot write the autostart entry");
  enabled = true;
  return ok();
}
Result<void> FakeAutostart::disable() {
  if (fail) return err("cannot remove the autostart entry");
  enabled = false;
  return ok();
}
Result<bool> FakeAutostart::is_enabled() {
  if (fail) return err("cannot read the autostart entry");
  return enabled;
}

Result<void> FakeDeepLink::register_url_scheme(const std::string& scheme) {
  if (fail) return err("cannot register " + scheme);
  registered.push_back(scheme);
  return ok();
}

// Joins the answer threads, so no completion outlives the fake.
FakeDialogs::~FakeDialogs() { wait_idle(); }

// Queues, in order, the answer that the next folder or file dialog gives; pick_files_async uses
// the separate list fed by answer_next_many.
void FakeDialogs::answer_next(std::optional<std::filesystem::path> path) {
  std::lock_guard lock(mu_);
  single_.push_back(std::move(path));
}
void FakeDialogs::answer_next_many(std::optional<std::vector<std::filesystem::path>> paths) {
  std::lock_guard lock(mu_);
  many_.push_back(std::move(paths));
}

void FakeDialogs::pick_folder_async(platform::DialogRequest request, platform::PathCompletion done) {
  std::lock_guard lock(mu_);
  requests_.emplace_back("folder", request);
  std::optional<std::filesystem::path> answer;
  // Without a queued answer, the dialog completes with an empty optional.
  if (!single_.empty()) answer = std::move(single_.front()), single_.pop_front();
  // The completion runs on its own thread, which wait_idle joins later.
  workers_.emplace_back([done = std::move(done), answer] { done(answer); });
}

void FakeDialogs::pick_file_async(platform::DialogRequest request, platform::PathCompletion done) {
  std::lock_guard lock(mu_);
  requests_.emplace_back("file", request);
  std::optional<std::filesystem::path> answer;
  if (!single_.empty()) answer = std::move(single_.front()), single_.pop_front();
  workers_.emplace_back([done = std::move(done), answer] { done(answer); });
}

void FakeDialogs::pick_files_async(platform::DialogRequest request, platform::PathsCompletion done) {
  std::lock_guard lock(mu_);
  requests_.emplace_back("files", request);
  std::optional<std::vector<std::filesystem::path>> answer;
  if (!many_.empty()) answer = std::move(many_.front()), many_.pop_front();
  workers_.emplace_back([done = std::move(done), answer] { done(answer); });
}

void FakeDialogs::wait_idle() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mu_);
    // Threads are taken out under the lock and joined without it, so a completion that opens
    // another dialog can still lock. Threads started during the join stay for a later call.
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
}

std::vector<std::pair<std::string, platform::DialogRequest>> FakeDialogs::requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

// The context carries no default window icon, so create_window adds none.
platform::AppContext empty_context() {
  platform::AppContext c;
  c.config.product_name = "Kivo";
  c.config.identifier = "app.kivo.test";
  c.package.name = "Kivo";
  return c;
}

// ---- FakeUpdater

Result<std::optional<platform::UpdateRecord>> FakeUpdater::updater_check() { return check_result; }

Result<std::string> FakeUpdater::updater_download(const platform::UpdateRecord&,
                                                  const platform::ChunkCallback& on_chunk) {
  // Counts the call, reports each preset chunk to the callback in order, runs the optional hook,
  // and then returns the preset result.
  ++downloads;
  for (const auto& [len, total] : chunks) on_chunk(len, total);
  if (during_download) during_download();
  return download_result;
}

Result<std::string> FakeUpdater::updater_fetch(const std::string&, std::uint64_t) { return download_result; }

// Signature checks always pass in the fake.
Result<void> FakeUpdater::updater_verify_signature(std::string_view, std::string_view, std::string_view) {
  return ok();
}

Result<void> FakeUpdater::updater_install(const platform::UpdateRecord&, const std::string&) {
  ++installs;
  return install_result;
}

// ---- FakeApp

Result<std::shared_ptr<platform::Updater>> FakeApp::updater_build() {
  // An updater set by the test is handed out directly; otherwise the base builder is used.
  if (fake_updater) return std::shared_ptr<platform::Updater>(fake_updater);
  return platform::App::updater_build();
}

void FakePower::schedule_shutdown(const std::string& message, std::chrono::seconds delay) {
  std::lock_guard lock(mu_);
  // Calls are recorded as text, e.g. a 30 s delay with message M gives "shutdown 30s M".
  calls_.push_back("shutdown " + std::to_string(delay.count()) + "s " + message);
}
void FakePower::suspend() {
  std::lock_guard lock(mu_);
  calls_.push_back("suspend");
}
std::vector<std::string> FakePower::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

Result<void> FakeAssociations::register_default_handler(const platform::DefaultHandler& handler) {
  if (fail) return err(*fail);
  registered.push_back(handler);
  return ok();
}

FakeApp::FakeApp(platform::AppSpec spec, platform::AppContext context) : App(std::move(spec), std::move(context)) {
  // Power and associations always exist; the other services are made only for the kinds the spec
  // lists.
  power_ = std::make_unique<FakePower>();
  associations_ = std::make_unique<FakeAssociations>();
  for (auto kind : spec_.services) {
    switch (kind) {
      case platform::ServiceKind::Autostart: autostart_ = std::make_unique<FakeAutostart>(spec_.autostart); break;
      case platform::ServiceKind::DeepLink: deep_link_ = std::make_unique<FakeDeepLink>(); break;
      case platform::ServiceKind::Opener: opener_ = std::make_unique<FakeOpener>(); break;
      case platform::ServiceKind::Notifications: notifications_ = std::make_unique<FakeNotifications>(); break;
      case platform::ServiceKind::Dialogs: dialogs_ = std::make_unique<FakeDialogs>(); break;
      case platform::ServiceKind::Clipboard: clipboard_ = std::make_unique<FakeClipboard>(); break;
      case platform::ServiceKind::WindowState: {
        // The store's file sits in a temp directory named after this object's address, so live
        // fake apps do not share one; the destructor removes that directory.
        const auto file = std::filesystem::temp_directory_path() /
                          ("kivo-fake-" + std::to_string(reinterpret_cast<std::uintptr_t>(this))) /
                          spec_.window_state.filename;
        window_state_ = std::make_unique<platform::WindowStateStore>(spec_.window_state, file);
        break;
      }
      // These kinds get no fake here; the updater comes from updater_build.
      case platform::ServiceKind::Updater:
      case platform::ServiceKind::SingleInstance: break;
    }
  }
}

std::unique_ptr<FakeApp> FakeApp::from(platform::Builder&& builder, platform::AppContext context) {
  return std::make_unique<FakeApp>(std::move(builder).take_spec(), std::move(context));
}

FakeApp::~FakeApp() {
  // Background threads are joined before teardown, so none of them touches a destroyed app.
  if (dialogs_) fake_dialogs()->wait_idle();
  wait_async();
  if (window_state_) {
    std::error_code ec;
    std::filesystem::remove_all(window_state_->file().parent_path(), ec);
  }
}

Result<void> FakeApp::start(platform::RunEventHandler handler) {
  handler_ = std::move(handler);
  setup_ran_ = true;
  // A failing setup returns its error before the Ready event, which carries code 0.
  if (spec_.setup) {
    auto r = spec_.setup(*this);
    if (!r) return r;
  }
  if (handler_) handler_(*this, {platform::RunEventKind::Ready, 0});
  return ok();
}

// The result is dropped; tests that need it call start.
void FakeApp::run(platform::RunEventHandler handler) { (void)start(std::move(handler)); }

Result<void> FakeApp::run_on_main_thread(std::function<void()> task) {
  std::lock_guard lock(mu_);
  // Tasks are refused once main_loop_ended is set; otherwise they wait for drain.
  if (main_loop_ended) return err("the event loop has ended");
  queue_.push_back(std::move(task));
  return ok();
}

Result<void> FakeApp::run_on_main_thread_after(std::chrono::milliseconds delay, std::function<void()> task) {
  std::lock_guard lock(mu_);
  if (main_loop_ended) return err("the event loop has ended");
  // Delayed tasks are only stored with their delay; nothing runs them until run_timers.
  timers_.emplace_back(delay, std::move(task));
  return ok();
}

// Moves every stored timer to the main queue at once, whatever its delay, and returns the delays
// in the order they were set. The tasks run on the next drain.
std::vector<std::chrono::milliseconds> FakeApp::run_timers() {
  std::lock_guard lock(mu_);
  std::vector<std::chrono::milliseconds> delays;
  for (auto& [delay, task] : timers_) {
    delays.push_back(delay);
    queue_.push_back(std::move(task));
  }
  timers_.clear();
  return delays;
}

void FakeApp::exit_app(int code) {
  // Handovers are refused from the first exit request on.
  refuse_handovers(platform::HandoverRefusal::Closing);
  std::lock_guard lock(mu_);
  // Only the first exit code counts; a later call changes nothing.
  if (exit_code_) return;
  exit_code_ = code;
  // exit_code reports the code at once, but the Exit event and the cleanup run only when the queue
  // is drained.
  queue_.push_back([this, code] {
    if (handler_) handler_(*this, {platform::RunEventKind::Exit, code});
    exit_delivered_ = true;
    cleanup_before_exit();
  });
}

void FakeApp::restart_app(const std::vector<std::string>& args) {
  // A restart cleans up immediately and then only counts and records the request, without leaving
  // the loop.
  cleanup_before_exit();
  ++restarts_;
  restart_args_ = args;
}

void FakeApp::cleanup_before_exit() {
  if (window_state_) {
    // windows() includes destroyed windows, so their last geometry is saved too.
    for (auto& w : windows()) (void)window_state_->record(*w);
    (void)window_state_->save();
  }
  cleaned_up_ = true;
}

// Each task starts on its own thread at once, and wait_async joins it.
void FakeApp::spawn_async_task(std::function<void()> task) {
  std::lock_guard lock(mu_);
  async_.emplace_back(std::move(task));
}

void FakeApp::wait_async() {
  // Loops because joined tasks may spawn new ones; it returns only when a pass finds none.
  for (;;) {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mu_);
      threads.swap(async_);
    }
    if (threads.empty()) return;
    for (auto& t : threads) t.join();
  }
}

Result<std::shared_ptr<platform::Window>> FakeApp::create_window(platform::WindowConfig config) {
  if (fail_create_window) return err("cannot create the window");
  // A window without an icon gets the context's default icon, if that icon is non-empty.
  if (!config.icon && !context_.default_window_icon.rgba.empty()) config.icon = context_.default_window_icon;
  const std::string label = config.label;
  const std::string url = config.url;
  std::shared_ptr<FakeWindow> w;
  {
    std::lock_guard lock(mu_);
    // Labels are unique among all windows ever created here, destroyed ones included, since
    // entries are never removed.
    if (windows_.count(label)) return err("a window with the label `" + label + "` already exists");
    w = std::make_shared<FakeWindow>(*this, std::move(config));
    // The window is stored before its first page is loaded, so hooks that look it up can find it.
    windows_[label] = w;
  }
  // The initial page passes the navigation hook too, as in the web view.
  w->navigate_page(url);
  return std::shared_ptr<platform::Window>(w);
}

std::shared_ptr<platform::Window> FakeApp::find_window(std::string_view label) const { return window(label); }

std::shared_ptr<FakeWindow> FakeApp::window(std::string_view label) const {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  // Destroyed windows are hidden from lookups even though they stay in the map.
  if (it == windows_.end() || it->second->destroyed()) return nullptr;
  return it->second;
}

std::vector<std::shared_ptr<platform::Window>> FakeApp::windows() const {
  std::lock_guard lock(mu_);
  std::vector<std::shared_ptr<platform::Window>> out;
  for (auto& [_, w] : windows_) out.push_back(w);
  return out;
}

Result<void> FakeApp::emit_to_pages(std::string_view event, const nlohmann::json& payload) {
  std::lock_guard lock(mu_);
  if (fail_emit) return err("no page listens");
  emitted_.emplace_back(std::string(event), payload);
  return ok();
}

Result<void> FakeApp::create_tray(platform::TrayConfig config) {
  if (fail_create_tray) return err("cannot create the tray icon");
  // Only one tray can exist; a second call fails and keeps the first.
  if (tray_) return err("a tray icon with the id `" + tray_->id + "` already exists");
  tray_ = std::move(config);
  return ok();
}

// Tasks are taken one at a time and run without the lock, so tasks they queue run in the same
// call. The number of tasks run is returned.
std::size_t FakeApp::drain() {
  std::size_t ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard lock(mu_);
      if (queue_.empty()) return ran;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
    ++ran;
  }
}

void FakeApp::deliver_window_event(FakeWindow& w, WindowEvent& e) {
  if (spec_.window_event) spec_.window_event(*this, w, e);
}

bool FakeApp::request_close(std::string_view label) {
  auto w = window(label);
  // A missing or destroyed window reports no prevented close.
  if (!w) return false;
  WindowEvent e(WindowEventKind::CloseRequested);
  deliver_window_event(*w, e);
  // Once the handler has run, a close that was not prevented marks the window destroyed under its
  // own lock. The return value is true when the close was prevented.
  if (!e.close_prevented()) {
    std::lock_guard lock(w->mu_);
    w->destroyed_ = true;
  }
  return e.close_prevented();
}

void FakeApp::click_tray_item(const std::string& id) {
  // Events are dropped when there is no tray or no handler.
  if (tray_ && tray_->on_menu_event) tray_->on_menu_event(*this, id);
}

void FakeApp::tray_icon_event(const platform::TrayIconEvent& event) {
  if (tray_ && tray_->on_icon_event) tray_->on_icon_event(*this, event);
}

platform::HandoverRefusal FakeApp::second_start(const std::vector<std::string>& args, const std::string& cwd) {
  // A set refusal comes first, then a pending exit, which answers Closing.
  if (const auto refusal = handover_refusal(); refusal != platform::HandoverRefusal::None) return refusal;
  if (exit_code()) return platform::HandoverRefusal::Closing;
  // Each hand-over gets a slot, and its index rather than a reference is kept, since later
  // hand-overs grow the vector.
  const std::size_t index = [&] {
    std::lock_guard lock(mu_);
    answers_.emplace_back();
    return answers_.size() - 1;
  }();
  platform::HandoverReply reply = [this, index](platform::HandoverRefusal answer) {
    std::lock_guard lock(mu_);
    // Only the first reply is kept; later replies for the same slot are ignored.
    if (!answers_[index]) answers_[index] = answer;
  };
  if (spec_.second_instance) spec_.second_instance(*this, args, cwd, reply);
  else reply(platform::HandoverRefusal::None);
  // The call itself always returns None; the handler's answer is read from handover_answers.
  return platform::HandoverRefusal::None;
}

std::vector<std::optional<platform::HandoverRefusal>> FakeApp::handover_answers() const {
  std::lock_guard lock(mu_);
  return answers_;
}

Result<void> FakeApp::watch_process(int pid, std::function<void()> on_ended) {
  std::lock_guard lock(mu_);
  watched_.emplace(pid, std::move(on_ended));
  return ok();
}

void FakeApp::end_process(int pid) {
  std::lock_guard lock(mu_);
  // Every callback watching the pid is queued and then removed, so each one fires once on the next
  // drain.
  for (auto [it, end] = watched_.equal_range(pid); it != end; ++it) queue_.push_back(std::move(it->second));
  watched_.erase(pid);
}

InvokeResult FakeApp::invoke(const std::string& label, const std::string& page_url, const std::string& command,
                             const nlohmann::json& args) {
  // The result is shared with the responder, which fills it in when the command answers.
  auto result = std::make_shared<InvokeResult>();
  platform::Invoke call;
  call.command = command;
  call.args = args;
  call.window_label = label;
  call.page_url = page_url;
  call.responder = platform::Responder([result](bool ok, const std::string& text) {
    result->answered = true;
    result->ok = ok;
    result->text = text;
    result->value = nlohmann::json::parse(text);
  });
  platform::dispatch_invoke(*this, std::move(call));
  // Main-thread work queued by the dispatch runs first; the second drain below runs what the async
  // tasks queued.
  drain();
  // Commands that run on the async runtime answer from there.
  wait_async();
  drain();
  return *result;
}

std::vector<std::pair<std::string, nlohmann::json>> FakeApp::emitted() const {
  std::lock_guard lock(mu_);
  return emitted_;
}

std::optional<int> FakeApp::exit_code() const {
  std::lock_guard lock(mu_);
  return exit_code_;
}

}  // namespace kivo::testing
