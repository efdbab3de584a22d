#include "platform/gtk/app_linux.h"

#include <glib-unix.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/common/random.h"
#include "platform/common/sodium.h"
#include "platform/common/text.h"
#include "platform/fatal.h"
#include "platform/files.h"
#include "platform/global_scripts.h"
#include "platform/gtk/window_linux.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/thread.h"

namespace kivo::platform {
namespace {

std::thread::id g_main_thread;

// How long the web view's processes are given to end by themselves at exit.
constexpr std::chrono::milliseconds WEB_PROCESS_EXIT_GRACE{1500};

gboolean run_task(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  (*task)();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

bool has_arg(const std::vector<std::string>& args, std::string_view arg) {
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i] == arg) return true;
  return false;
}

}  // namespace

void post_to_main(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), free_task);
}

bool on_main_thread() { return std::this_thread::get_id() == g_main_thread; }

GdkPixbuf* pixbuf_from_icon(const Icon& icon) {
  if (icon.width <= 0 || icon.height <= 0 || icon.rgba.size() != static_cast<size_t>(icon.width * icon.height * 4))
    return nullptr;
  GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pb =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  return pb;
}

Result<std::unique_ptr<App>> Builder::build(AppContext context) && {
  auto app = std::make_unique<LinuxApp>(std::move(spec_), std::move(context));
  if (auto r = app->start(); !r) return err(r.error());
  return std::unique_ptr<App>(std::move(app));
}

LinuxApp::LinuxApp(AppSpec spec, AppContext context) : App(std::move(spec), std::move(context)) {
  g_main_thread = std::this_thread::get_id();
  // The executable's path is fixed now, before an update can replace the file.
  (void)current_exe_path();
  args_ = command_line();
  if (args_.empty()) {
    auto exe = current_exe_path();
    args_.push_back(exe ? exe->string() : std::string());
  }
#ifdef KIVO_TEST_HOOKS
  automation_ = has_arg(args_, "--automation");
#else
  (void)has_arg;
#endif
}

LinuxApp::~LinuxApp() = default;

Result<void> LinuxApp::start() {
  init_sodium();
  ipc_key_ = random_hex(16);
  power_ = make_power();
  associations_ = make_associations(context_);
  const std::string& id = context_.config.identifier;
  bool gtk_ready = false;
  auto ensure_gtk = [&]() -> Result<void> {
    if (gtk_ready) return ok();
    g_set_prgname(id.c_str());
    g_set_application_name(context_.config.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return err("cannot open the display");
    gtk_ready = true;
    setup_web_context();
    return ok();
  };
  // No service needs the display to start, so a second start hands over without one.
  for (auto kind : spec_.services) {
    switch (kind) {
      case ServiceKind::Autostart: autostart_ = make_autostart(spec_.autostart, context_); break;
      case ServiceKind::SingleInstance: {
        auto server = start_single_instance(
            id,
            [this](std::vector<std::string> a, std::string cwd, HandoverReply reply) {
              handover(std::move(a), std::move(cwd), std::move(reply));
            },
            spec_.skipped_arguments);
        if (!server) return err(server.error());
        single_instance_ = std::move(*server);
        break;
      }
      case ServiceKind::DeepLink:
        deep_link_ = make_deep_link(context_);
        for (const auto& s : spec_.deep_link.schemes) (void)deep_link_->register_url_scheme(s);
        break;
      case ServiceKind::Opener: opener_ = make_opener(); break;
      case ServiceKind::Notifications: notifications_ = make_notifications(context_); break;
      case ServiceKind::Updater: break;  // built per use from the context
      case ServiceKind::Dialogs: dialogs_ = make_dialogs(); break;
      case ServiceKind::Clipboard: clipboard_ = make_clipboard(); break;
      case ServiceKind::WindowState: {
        // Without a settings folder the state is kept for this run only.
        auto dir = app_config_dir(id);
        window_state_ = std::make_unique<WindowStateStore>(
            spec_.window_state, dir ? *dir / spec_.window_state.filename : std::filesystem::path());
        break;
      }
    }
  }
  return ensure_gtk();
}

void LinuxApp::setup_web_context() {
  const std::string& id = context_.config.identifier;
  auto data = app_local_data_dir(id);
  auto cache = app_cache_dir(id);
  const std::string data_dir = data ? (*data / "webview").string() : std::string();
  std::string cache_dir = cache ? (*cache / "webview").string() : std::string();
  // The page's storage and cache hold what the user downloads and searches: only in folders that are
  // the user's alone with every folder above them (the web view is handed their paths, which no other
  // account can then change), else in no folder at all. The web view's own default would be the
  // same folder unchecked.
  const auto own_data = data ? ensure_private_dir(data_dir) : Result<void>(err(data.error()));
  // Before the log service: said on the standard error.
  if (!own_data) std::fprintf(stderr, "the page's storage is kept for this run only: %s\n", own_data.error().c_str());
  const bool own_cache = own_data && cache && ensure_private_dir(cache_dir);
  if (own_data && !own_cache) cache_dir = (*data / "webview-cache").string();
  WebKitWebsiteDataManager* data_manager =
      !own_data ? webkit_website_data_manager_new_ephemeral()
                : webkit_website_data_manager_new(
                      "base-data-directory", data_dir.c_str(), "base-cache-directory",
                      own_cache || ensure_private_dir(cache_dir) ? cache_dir.c_str() : nullptr, nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data_manager);
  g_object_unref(data_manager);
  register_asset_scheme(*this);
  if (automation_) enable_automation(*this);
}

void LinuxApp::handover(std::vector<std::string> a, std::string cwd, HandoverReply reply) {
  // Once the exit has begun, or when nothing would reach an engine, adds would be lost: the second
  // start is told so.
  if (exiting_) return reply(HandoverRefusal::Closing);
  if (const auto refusal = handover_refusal(); refusal != HandoverRefusal::None) return reply(refusal);
  // Hand-overs wait until setup has run, unanswered.
  if (!setup_done_) {
    early_handovers_.emplace_back(std::move(a), std::move(cwd), std::move(reply));
    return;
  }
  log::write(log::Level::Info, "single_instance",
             "second start in " + lossy_utf8(cwd) + " with " +
                 nlohmann::json(a).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!spec_.second_instance) return reply(HandoverRefusal::None);
  spec_.second_instance(*this, a, cwd, std::move(reply));
}

void LinuxApp::run(RunEventHandler handler) {
  handler_ = std::move(handler);
  post_to_main([this] {
    if (spec_.setup) {
      auto r = spec_.setup(*this);
      if (!r) fatal("Failed to setup app: " + r.error());
    }
    setup_done_ = true;
    if (handler_) handler_(*this, {RunEventKind::Ready, 0});
    auto early = std::move(early_handovers_);
    for (auto& [a, cwd, reply] : early) handover(std::move(a), std::move(cwd), std::move(reply));
  });
  // A termination request from the system is an orderly exit.
  for (int sig : {SIGTERM, SIGINT, SIGHUP})
    g_unix_signal_add(
        sig,
        [](gpointer self) -> gboolean {
          auto* app = static_cast<LinuxApp*>(self);
          if (app->spec_.quit) app->spec_.quit(*app);
          else app->exit_app(0);
          return G_SOURCE_CONTINUE;
        },
        this);
  gtk_main();
  loop_ended_ = true;
  if (handler_) handler_(*this, {RunEventKind::Exit, exit_code_});
  cleanup_before_exit();
  end_web_processes();
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(exit_code_);
}

Result<void> LinuxApp::run_on_main_thread(std::function<void()> task) {
  if (loop_ended_) return err("the event loop has ended");
  post_to_main(std::move(task));
  return ok();
}

Result<void> LinuxApp::run_on_main_thread_after(std::chrono::milliseconds delay, std::function<void()> task) {
  if (loop_ended_) return err("the event loop has ended");
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::chrono::milliseconds::rep>(0, delay.count())),
                     run_task, new std::function<void()>(std::move(task)), free_task);
  return ok();
}

void LinuxApp::exit_app(int code) {
  // Second starts from now on learn that this one is ending, also before the loop has ended.
  refuse_handovers(HandoverRefusal::Closing);
  post_to_main([this, code] {
    if (exiting_.exchange(true)) return;
    exit_code_ = code;
    gtk_main_quit();
  });
}

void LinuxApp::cleanup_before_exit() {
  if (cleaned_up_) return;
  cleaned_up_ = true;
  if (window_state_) {
    for (auto& w : windows()) (void)window_state_->record(*w);
    (void)window_state_->save();
  }
  tray_.reset();
  if (single_instance_) stop_single_instance(*single_instance_);
}

// The processes of the web views end with Kivo: left alone, each ends only once it notices that
// Kivo has gone, seconds later, and a stopped one never. The views and their context go first, so
// that the processes see Kivo close its end; the pages' processes, which keep nothing, are then
// ended at once, the others (the network process, which writes the pages' storage, and the sandbox)
// are given a grace to end by themselves, and killed after it.
void LinuxApp::end_web_processes() {
  std::vector<int> pages, others;
  for (const auto& child : child_processes()) {
    if (child.name.starts_with("WebKitWebProces")) pages.push_back(child.pid);
    else if (child.name.starts_with("WebKit") || child.name == "bwrap" || child.name == "xdg-dbus-proxy")
      others.push_back(child.pid);
  }
  {
    std::map<std::string, std::shared_ptr<LinuxWindow>, std::less<>> gone;
    std::lock_guard lock(mu_);
    gone.swap(windows_);
  }
  if (web_context_) {
    g_object_unref(web_context_);
    web_context_ = nullptr;
  }
  end_children(pages, std::chrono::milliseconds(0));
  // The web view's own work (its connections closing) is done on this thread's loop meanwhile; a
  // bounded number of steps, so that a source that is always ready cannot hold the exit.
  end_children(others, WEB_PROCESS_EXIT_GRACE, [] {
    for (int step = 0; step < 64 && g_main_context_iteration(nullptr, FALSE); ++step) {
    }
  });
}

void LinuxApp::restart_app(const std::vector<std::string>& args) {
  cleanup_before_exit();
  // The new instance starts once this one's web processes are gone, so none outlives it.
  end_web_processes();
  std::vector<std::string> argv{args_.empty() ? std::string() : args_[0]};
  argv.insert(argv.end(), args.begin(), args.end());
  if (auto exe = current_exe_path()) argv[0] = exe->string();
  std::vector<char*> cargv;
  for (auto& s : argv) cargv.push_back(s.data());
  cargv.push_back(nullptr);
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, cargv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
    log::error(std::string("failed to restart: ") + error->message);
    g_error_free(error);
  }
  std::fflush(stdout);
  _exit(0);
}

void LinuxApp::spawn_async_task(std::function<void()> task) {
  auto t = spawn_thread(0, std::move(task));
  if (!t) fatal("failed to spawn thread");
  t->detach();
}

Result<std::shared_ptr<Window>> LinuxApp::create_window(WindowConfig config) {
  if (!on_main_thread()) return err("windows are created on the main thread");
  {
    std::lock_guard lock(mu_);
    if (windows_.count(config.label)) return err("a window with the label `" + config.label + "` already exists");
  }
  if (!config.icon && !context_.default_window_icon.rgba.empty()) config.icon = context_.default_window_icon;
  auto w = LinuxWindow::create(*this, std::move(config));
  if (!w) return err(w.error());
  {
    std::lock_guard lock(mu_);
    windows_[(*w)->label()] = *w;
  }
  (*w)->load_initial();
  return std::shared_ptr<Window>(*w);
}

std::shared_ptr<Window> LinuxApp::find_window(std::string_view label) const {
  std::lock_guard lock(mu_);
  auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Window>> LinuxApp::windows() const {
  std::lock_guard lock(mu_);
  std::vector<std::shared_ptr<Window>> out;
  for (auto& [_, w] : windows_) out.push_back(w);
  return out;
}

WebKitWebView* LinuxApp::automation_view() const {
  std::lock_guard lock(mu_);
  return windows_.empty() ? nullptr : windows_.begin()->second->view();
}

void LinuxApp::window_destroyed(const std::string& label) {
  bool last = false;
  {
    std::lock_guard lock(mu_);
    windows_.erase(label);
    last = windows_.empty();
  }
  // The application ends with its last window.
  if (last && !exiting_) exit_app(0);
}

void LinuxApp::deliver_window_event(Window& window, WindowEvent& event) {
  if (spec_.window_event) spec_.window_event(*this, window, event);
}

Result<void> LinuxApp::emit_to_pages(std::string_view event, const nlohmann::json& payload) {
  const std::string script = ipc_dispatch_script(event, payload);
  for (auto& w : windows()) (void)w->eval(script);
  return ok();
}

void LinuxApp::handle_ipc(const std::shared_ptr<LinuxWindow>& window, const std::string& message) {
  std::weak_ptr<LinuxWindow> weak = window;
  const IpcSource source{window->label(), window->url(), window->calling_origin(), [weak](const std::string& script) {
                           if (auto w = weak.lock()) (void)w->eval(script);
                         }};
  receive_ipc_message(*this, ipc_key_, source, message);
}

namespace {

struct ProcessWatch {
  int pid = -1;
  int pidfd = -1;
  std::function<void()> on_ended;
};

// The child has ended (a zombie, or already reaped by its owner), without reaping it.
bool child_ended(int pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid == pid;
}

gboolean process_watch_fired(ProcessWatch* watch) {
  if (!child_ended(watch->pid)) return G_SOURCE_CONTINUE;
  auto on_ended = std::move(watch->on_ended);
  if (watch->pidfd >= 0) ::close(watch->pidfd);
  delete watch;
  if (on_ended) on_ended();
  return G_SOURCE_REMOVE;
}

}  // namespace

Result<void> LinuxApp::watch_process(int pid, std::function<void()> on_ended) {
  if (pid <= 0) return err("no process");
  auto* watch = new ProcessWatch{pid, static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)), std::move(on_ended)};
  // A process descriptor turns readable when the process ends; without one the child is looked at
  // a few times a second.
  if (watch->pidfd >= 0) {
    g_unix_fd_add(
        watch->pidfd, G_IO_IN,
        [](gint, GIOCondition, gpointer data) { return process_watch_fired(static_cast<ProcessWatch*>(data)); }, watch);
  } else {
    g_timeout_add(
        250, [](gpointer data) { return process_watch_fired(static_cast<ProcessWatch*>(data)); }, watch);
  }
  return ok();
}

Result<void> LinuxApp::create_tray(TrayConfig config) {
  if (!on_main_thread()) return err("the tray is created on the main thread");
  if (tray_) return err("a tray icon already exists");
  auto tray = make_tray(*this, std::move(config));
  if (!tray) return err(tray.error());
  tray_ = std::move(*tray);
  return ok();
}

}  // namespace kivo::platform
