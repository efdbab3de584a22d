/*
 * Wraps a GTK toplevel window around one WebKit web view and links both to the app. create makes
 * the object inside a shared_ptr and then builds the widgets, and load_initial starts the first
 * page. Public methods funnel through on_main, which runs the work at once on the main thread or
 * queues it there behind a weak pointer. Static signal handlers get `this` as user data and turn
 * GTK and WebKit signals into window events, IPC calls and the config's callbacks. The gone_ flag
 * and the cleared widget pointers let on_destroy and the destructor each run the teardown once,
 * and url_mu_ guards the page URL that other threads read.
 */
#include "platform/gtk/window_linux.h"

#include <cstdio>
#include <memory>
#include <utility>

#include "platform/global_scripts.h"
#include "platform/log.h"
#include "platform/url.h"

namespace kivo::platform {
namespace {

// Maps each 0–255 channel to GDK's 0.0–1.0 range; for example, 128 becomes about 0.502.
GdkRGBA to_gdk(const Rgba& c) { return {c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0}; }

// The script runs in the top frame only, before the page's own scripts, with no allow or block
// lists. The local reference is dropped because the manager keeps its own.
void add_script(WebKitUserContentManager* ucm, const std::string& source) {
  WebKitUserScript* s = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, s);
  webkit_user_script_unref(s);
}

}  // namespace

LinuxWindow::LinuxWindow(LinuxApp& app, WindowConfig config) : app_(app), config_(std::move(config)) {}

// The window is held by a shared_ptr before build runs, so handlers that call shared_from_this
// work from the start. If build fails, `w` is released and the destructor tears down whatever was
// already made.
Result<std::shared_ptr<LinuxWindow>> LinuxWindow::create(LinuxApp& app, WindowConfig config) {
  std::shared_ptr<LinuxWindow> w(new LinuxWindow(app, std::move(config)));
  if (auto r = w->build(); !r) return err(r.error());
  return w;
}

// Handlers tied to this object are disconnected before the widget is destroyed, so the "destroy"
// signal cannot reach on_destroy for an object already being torn down. If on_destroy has already
// run, gone_ is set and nothing is done here.
LinuxWindow::~LinuxWindow() {
  if (gone_) return;
  gone_ = true;
  if (ucm_) g_signal_handlers_disconnect_by_data(ucm_, this);
  if (view_) g_signal_handlers_disconnect_by_data(view_, this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
}

// Adds nothing when the global API is off. The key script goes in only while a trusted origin is
// set and trust has not been revoked, and always ahead of the shell's own scripts.
void LinuxWindow::add_page_scripts() {
  if (!app_.context().config.global_api) return;
  if (!config_.trusted_origin.empty() && !trust_revoked_)
    add_script(ucm_, ipc_key_script(app_.ipc_key(), url_origin(config_.trusted_origin)));
  for (const auto& s : app_.context().global_scripts) add_script(ucm_, s);
}

// The order of steps matters. The content manager and its scripts must exist before the view is
// created with them, and the view must exist before the window can hold it. Every handler is
// passed `this`, which the destructor uses to disconnect them all.
Result<void> LinuxWindow::build() {
  ucm_ = webkit_user_content_manager_new();
  add_page_scripts();
  // The signal name carries the handler's name as its detail, so only messages posted to that
  // handler reach on_script_message.
  g_signal_connect(ucm_, (std::string("script-message-received::") + std::string(IPC_MESSAGE_HANDLER)).c_str(),
                   G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler(ucm_, std::string(IPC_MESSAGE_HANDLER).c_str());

  // Only a window built while the app has no windows yet, in automation mode, is marked as
  // controlled by automation.
  const bool automated = app_.automation() && app_.windows().empty();
  const std::string& csp = config_.content_security_policy;
  // An empty policy in the config is passed as null, which sets no default content security
  // policy.
  view_ =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_.web_context(), "user-content-manager",
                                   ucm_, "is-controlled-by-automation", automated ? TRUE : FALSE,
                                   "default-content-security-policy", csp.empty() ? nullptr : csp.c_str(), nullptr));
  g_object_unref(ucm_);  // the view holds it
  if (!view_) return err("cannot create the web view");
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  // Page scripts may reach the clipboard, and the developer tools stay off.
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* gw = GTK_WINDOW(window_);
  gtk_window_set_title(gw, config_.title.c_str());
  gtk_window_set_default_size(gw, static_cast<int>(config_.inner_size.width),
                              static_cast<int>(config_.inner_size.height));
  // normal_ starts with the configured size, so geometry() has sizes to report before the first
  // configure event arrives.
  normal_.width = static_cast<int>(config_.inner_size.width);
  normal_.height = static_cast<int>(config_.inner_size.height);
  if (config_.min_inner_size) {
    // Only the minimum size is hinted; there is no maximum or aspect ratio.
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(config_.min_inner_size->width);
    hints.min_height = static_cast<int>(config_.min_inner_size->height);
    gtk_window_set_geometry_hints(gw, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_decorated(gw, config_.decorations ? TRUE : FALSE);
  if (config_.background) {
    const auto& c = *config_.background;
    char css[128];
    // The alpha channel is scaled to the 0–1 value that CSS expects; for example, a = 128 is
    // written as 0.502.
    std::snprintf(css, sizeof css, "window { background-color: rgba(%d,%d,%d,%.3f); }", c.r, c.g, c.b, c.a / 255.0);
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // Only this function's reference is dropped, since the style context keeps its own.
    g_object_unref(provider);
  }
  if (config_.webview_background) {
    const GdkRGBA c = to_gdk(*config_.webview_background);
    webkit_web_view_set_background_color(view_, &c);
  }
  if (config_.icon) {
    if (GdkPixbuf* pb = pixbuf_from_icon(*config_.icon)) {
      gtk_window_set_icon(gw, pb);
      g_object_unref(pb);
    }
  }
  // The view is shown here, but the window stays hidden; load_initial shows it only when the
  // config asks.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  // Realized but not shown, so the window's GDK resources exist before any show call.
  gtk_widget_realize(window_);
  return ok();
}

// The load starts before the window appears, and the window stays hidden when config_.visible is
// false.
void LinuxWindow::load_initial() {
  webkit_web_view_load_uri(view_, config_.url.c_str());
  if (config_.visible) gtk_widget_show(window_);
}

// url_ is written on the main thread by the load and message handlers, and it may be read from any
// thread, hence the lock.
std::string LinuxWindow::url() const {
  std::lock_guard lock(url_mu_);
  return url_;
}

// Returns an error only when the window is already gone at call time. A queued op checks the weak
// pointer and gone_ again when it runs, so it is silently skipped if the window died in between.
// The ok result therefore does not mean the op ran.
Result<void> LinuxWindow::on_main(std::function<void(LinuxWindow&)> op) {
  if (gone_) return err("the window is gone");
  if (on_main_thread()) {
    op(*this);
    return ok();
  }
  std::weak_ptr<LinuxWindow> weak = weak_from_this();
  post_to_main([weak, op = std::move(op)] {
    if (auto w = weak.lock(); w && !w->gone_) op(*w);
  });
  return ok();
}

Result<void> LinuxWindow::show() {
  return on_main([](LinuxWindow& w) { gtk_widget_show(w.window_); });
}

Result<void> LinuxWindow::hide() {
  return on_main([](LinuxWindow& w) { gtk_widget_hide(w.window_); });
}

Result<void> LinuxWindow::unminimize() {
  return on_main([](LinuxWindow& w) { gtk_window_deiconify(GTK_WINDOW(w.window_)); });
}

Result<void> LinuxWindow::minimize() {
  return on_main([](LinuxWindow& w) { gtk_window_iconify(GTK_WINDOW(w.window_)); });
}

// Presents the window using the current event's time, then gives keyboard focus to the web view.
Result<void> LinuxWindow::set_focus() {
  return on_main([](LinuxWindow& w) {
    gtk_window_present_with_time(GTK_WINDOW(w.window_), gtk_get_current_event_time());
    gtk_widget_grab_focus(GTK_WIDGET(w.view_));
  });
}

Result<void> LinuxWindow::toggle_maximize() {
  return on_main([](LinuxWindow& w) {
    GtkWindow* gw = GTK_WINDOW(w.window_);
    if (gtk_window_is_maximized(gw)) gtk_window_unmaximize(gw);
    else gtk_window_maximize(gw);
  });
}

// Reads GTK directly on the calling thread rather than going through on_main.
Result<bool> LinuxWindow::is_maximized() const {
  if (gone_) return err("the window is gone");
  return gtk_window_is_maximized(GTK_WINDOW(window_)) != FALSE;
}

Result<bool> LinuxWindow::is_visible() const {
  if (gone_) return err("the window is gone");
  return gtk_widget_get_visible(window_) != FALSE;
}

// Uses the last press recorded by on_button_press; does nothing when no button press has been seen
// (button 0). Root coordinates are cut down to whole pixels.
Result<void> LinuxWindow::start_dragging() {
  return on_main([](LinuxWindow& w) {
    const auto& p = w.last_press_;
    if (p.button == 0) return;
    gtk_window_begin_move_drag(GTK_WINDOW(w.window_), p.button, static_cast<int>(p.x_root), static_cast<int>(p.y_root),
                               p.time);
  });
}

Result<void> LinuxWindow::close() {
  return on_main([](LinuxWindow& w) {
    // The extra reference keeps the window alive while the close hook runs and while the destroy
    // triggers on_destroy, which hands the window to the app's window_destroyed.
    auto self = w.shared_from_this();
    if (!w.close_requested()) gtk_widget_destroy(w.window_);
  });
}

Result<void> LinuxWindow::navigate(const std::string& url) {
  return on_main([url](LinuxWindow& w) { webkit_web_view_load_uri(w.view_, url.c_str()); });
}

// The script's result and any error are discarded.
Result<void> LinuxWindow::eval(const std::string& script) {
  return on_main([script](LinuxWindow& w) {
    webkit_web_view_evaluate_javascript(w.view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  });
}

// The done callback moves to the heap and is owned by the completion callback, which frees it
// once. The callback receives the result as JSON text, "null" when no JSON text comes, or no value
// when evaluation failed. It runs on the main thread, and an empty callback is skipped.
Result<void> LinuxWindow::eval_checked(const std::string& script,
                                       std::function<void(std::optional<std::string> value)> done) {
  using Done = std::function<void(std::optional<std::string>)>;
  return on_main([script, done = std::move(done)](LinuxWindow& w) mutable {
    webkit_web_view_evaluate_javascript(
        w.view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Done> then(static_cast<Done*>(data));
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
          std::optional<std::string> json;
          if (value) {
            char* text = jsc_value_to_json(value, 0);
            json = text ? text : "null";
            g_free(text);
            g_object_unref(value);
          }
          if (error) g_error_free(error);
          if (*then) (*then)(std::move(json));
        },
        new Done(std::move(done)));
  });
}

// The URL needs a host, checked on the calling thread. All cookies for the URL are fetched, and
// each whose name equals `name` exactly is deleted without waiting. If the fetch fails, the list
// is empty and nothing is deleted.
Result<void> LinuxWindow::delete_cookies(const std::string& url, const std::string& name) {
  const auto uri = parse_uri(url, UriSyntax::Relaxed);
  if (!uri || uri->host.empty()) return err("no host in " + url);
  return on_main([url, name](LinuxWindow& w) {
    WebKitCookieManager* manager = webkit_web_context_get_cookie_manager(w.app_.web_context());
    webkit_cookie_manager_get_cookies(
        manager, url.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::string> wanted(static_cast<std::string*>(data));
          auto* manager = WEBKIT_COOKIE_MANAGER(source);
          GList* cookies = webkit_cookie_manager_get_cookies_finish(manager, result, nullptr);
          for (GList* c = cookies; c; c = c->next) {
            auto* cookie = static_cast<SoupCookie*>(c->data);
            if (*wanted == soup_cookie_get_name(cookie))
              webkit_cookie_manager_delete_cookie(manager, cookie, nullptr, nullptr, nullptr);
          }
          g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        },
        new std::string(name));
  });
}

// std::exchange makes every call after the first do nothing. All scripts are removed and then
// added back, and since trust_revoked_ is now set, add_page_scripts leaves the key script out.
void LinuxWindow::revoke_trust() {
  (void)on_main([](LinuxWindow& w) {
    if (std::exchange(w.trust_revoked_, true)) return;
    // The key script goes; pages that load from now on get the shell's scripts without it.
    webkit_user_content_manager_remove_all_scripts(w.ucm_);
    w.add_page_scripts();
  });
}

// The trust check is asked on every call, so a check that says no hides the origin only for as
// long as it keeps saying no.
std::string LinuxWindow::calling_origin() const {
  if (trust_revoked_ || (config_.trust_check && !config_.trust_check())) return {};
  return config_.trusted_origin;
}

// The cookie gets the URL's host, the path "/" and a max age of -1, and it is always HttpOnly and
// SameSite=Strict. `then` runs after the add completes, whether it succeeded or not; a refusal is
// only logged.
Result<void> LinuxWindow::set_cookie(const Cookie& cookie, std::function<void()> then) {
  const auto uri = parse_uri(cookie.url, UriSyntax::Relaxed);
  if (!uri || uri->host.empty()) return err("no host in " + cookie.url);
  return on_main([host = uri->host, cookie, then = std::move(then)](LinuxWindow& w) mutable {
    SoupCookie* c = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), host.c_str(), "/", -1);
    soup_cookie_set_http_only(c, TRUE);
    soup_cookie_set_same_site_policy(c, SOUP_SAME_SITE_POLICY_STRICT);
    auto* done = new std::function<void()>(std::move(then));
    webkit_cookie_manager_add_cookie(
        webkit_web_context_get_cookie_manager(w.app_.web_context()), c, nullptr,
        [](GObject* manager, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void()>> next(static_cast<std::function<void()>*>(data));
          GError* error = nullptr;
          if (!webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(manager), result, &error)) {
            log::warn(std::string("the web view refused a cookie: ") + error->message);
            g_error_free(error);
          }
          if (*next) (*next)();
        },
        done);
    soup_cookie_free(c);
  });
}

// Live position and size are read only when the window is visible and neither maximized nor
// fullscreen. Otherwise the last normal bounds are reported, so a maximized window reports the
// size it will return to.
Result<WindowGeometry> LinuxWindow::geometry() const {
  if (gone_) return err("the window is gone");
  WindowGeometry g = normal_;
  g.maximized = (state_ & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  g.fullscreen = (state_ & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  g.visible = gtk_widget_get_visible(window_) != FALSE;
  g.decorated = gtk_window_get_decorated(GTK_WINDOW(window_)) != FALSE;
  if (!g.maximized && !g.fullscreen && gtk_widget_get_visible(window_)) {
    gtk_window_get_position(GTK_WINDOW(window_), &g.x, &g.y);
    gtk_window_get_size(GTK_WINDOW(window_), &g.width, &g.height);
  }
  return g;
}

// `flags` picks which fields apply, in this order: size, position, maximize, decorations,
// fullscreen, visibility. A size with width or height of 0 or less is ignored. normal_ is updated
// at once, not on the next configure event.
Result<void> LinuxWindow::apply_geometry(const WindowGeometry& g, unsigned flags) {
  return on_main([g, flags](LinuxWindow& w) {
    GtkWindow* gw = GTK_WINDOW(w.window_);
    if ((flags & STATE_SIZE) && g.width > 0 && g.height > 0) {
      gtk_window_resize(gw, g.width, g.height);
      w.normal_.width = g.width;
      w.normal_.height = g.height;
    }
    if (flags & STATE_POSITION) {
      gtk_window_move(gw, g.x, g.y);
      w.normal_.x = g.x;
      w.normal_.y = g.y;
    }
    if (flags & STATE_MAXIMIZED) {
      if (g.maximized) gtk_window_maximize(gw);
      else gtk_window_unmaximize(gw);
    }
    if (flags & STATE_DECORATIONS) gtk_window_set_decorated(gw, g.decorated);
    if (flags & STATE_FULLSCREEN) {
      if (g.fullscreen) gtk_window_fullscreen(gw);
      else gtk_window_unfullscreen(gw);
    }
    if (flags & STATE_VISIBLE) {
      if (g.visible) gtk_widget_show(w.window_);
      else gtk_widget_hide(w.window_);
    }
  });
}

// Picks the monitor at the point, then the primary monitor, then the first one. It fails when none
// is found or the chosen work area is empty.
Result<ScreenArea> LinuxWindow::work_area_at(int x, int y) const {
  if (gone_) return err("the window is gone");
  GdkDisplay* display = gtk_widget_get_display(window_);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return err("the display has no monitor");
  GdkRectangle r{};
  gdk_monitor_get_workarea(monitor, &r);
  if (r.width <= 0 || r.height <= 0) return err("the monitor has no work area");
  return ScreenArea{r.x, r.y, r.width, r.height};
}

// True when the window-event hook prevented the close.
bool LinuxWindow::close_requested() {
  // The event goes through the app's window-event hook, which can mark it prevented.
  WindowEvent e(WindowEventKind::CloseRequested);
  app_.deliver_window_event(*this, e);
  return e.close_prevented();
}

// Returning TRUE stops GTK's default handling, which would destroy the window; FALSE lets the
// close go ahead.
gboolean LinuxWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<LinuxWindow*>(self);
  auto keep = w->shared_from_this();
  return w->close_requested() ? TRUE : FALSE;
}

// Runs for every destroy, including one started by the system. The state is recorded while window_
// is still valid, and gone_.exchange ensures the teardown happens once. The pointers are cleared
// so the destructor skips its own teardown, and the Destroyed event comes before the app is told
// which label is gone.
void LinuxWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<LinuxWindow*>(self);
  if (w->gone_) return;
  auto keep = w->shared_from_this();
  // A window closed by the system is gone before the exit's clean-up: its state is taken now.
  if (w->window_ && w->app_.window_state()) (void)w->app_.window_state()->record(*w);
  if (w->gone_.exchange(true)) return;
  w->window_ = nullptr;
  w->view_ = nullptr;
  w->ucm_ = nullptr;
  WindowEvent e(WindowEventKind::Destroyed);
  w->app_.deliver_window_event(*w, e);
  w->app_.window_destroyed(w->label());
}

// Kept for geometry() and on_configure. Returning FALSE lets other handlers see the event.
gboolean LinuxWindow::on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer self) {
  static_cast<LinuxWindow*>(self)->state_ = e->new_window_state;
  return FALSE;
}

// normal_ follows the window only while it is neither maximized nor fullscreen, so it keeps the
// bounds the window had before either. A Resized event is sent for every configure event, moves
// included.
gboolean LinuxWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  auto* w = static_cast<LinuxWindow*>(self);
  if (!(w->state_ & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN))) {
    gtk_window_get_position(GTK_WINDOW(w->window_), &w->normal_.x, &w->normal_.y);
    gtk_window_get_size(GTK_WINDOW(w->window_), &w->normal_.width, &w->normal_.height);
  }
  WindowEvent ev(WindowEventKind::Resized);
  w->app_.deliver_window_event(*w, ev);
  return FALSE;
}

gboolean LinuxWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<LinuxWindow*>(self);
  WindowEvent ev(WindowEventKind::Focused);
  w->app_.deliver_window_event(*w, ev);
  return FALSE;
}

gboolean LinuxWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<LinuxWindow*>(self);
  WindowEvent ev(WindowEventKind::Unfocused);
  w->app_.deliver_window_event(*w, ev);
  return FALSE;
}

// Root coordinates and the event time are kept for start_dragging.
gboolean LinuxWindow::on_button_press(GtkWidget*, GdkEventButton* e, gpointer self) {
  auto* w = static_cast<LinuxWindow*>(self);
  w->last_press_ = {static_cast<int>(e->button), e->x_root, e->y_root, e->time};
  return FALSE;
}

// Response decisions and other types return FALSE for WebKit's default handling. The extra
// reference keeps the window alive while the config's hooks run, in case one of them closes it.
gboolean LinuxWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t,
                                       gpointer self) {
  auto* w = static_cast<LinuxWindow*>(self);
  if (t != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && t != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const std::string url = webkit_uri_request_get_uri(request);
  auto keep = w->shared_from_this();
  // The shell opens no second window; a new-window request never reaches the navigation hook, whose
  // pseudo-URL commands are for the window's own page.
  if (t == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(d);
    if (w->config_.on_new_window) w->config_.on_new_window(url);
    return TRUE;
  }
  // A navigation is blocked only when a hook exists and returns false.
  if (w->config_.on_navigation && !w->config_.on_navigation(url)) {
    webkit_policy_decision_ignore(d);
    return TRUE;
  }
  return FALSE;
}

// Only the start and the end of a load are reported. A view with no URI reports an empty URL.
void LinuxWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent e, gpointer self) {
  auto* w = static_cast<LinuxWindow*>(self);
  if (e != WEBKIT_LOAD_STARTED && e != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  const std::string url = uri ? uri : "";
  {
    std::lock_guard lock(w->url_mu_);
    w->url_ = url;
  }
  auto keep = w->shared_from_this();
  if (w->config_.on_page_load)
    w->config_.on_page_load(e == WEBKIT_LOAD_STARTED ? PageLoadEvent::Started : PageLoadEvent::Finished, url);
}

// Messages that are not strings are dropped. url_ is refreshed before handle_ipc, so the call is
// judged against the page showing at that moment.
void LinuxWindow::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer self) {
  auto* w = static_cast<LinuxWindow*>(self);
  JSCValue* value = webkit_javascript_result_get_js_value(r);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  const std::string message = text ? text : "";
  g_free(text);
  {
    // The page that sent the call is the one shown now.
    const char* uri = webkit_web_view_get_uri(w->view_);
    std::lock_guard lock(w->url_mu_);
    w->url_ = uri ? uri : "";
  }
  w->app_.handle_ipc(w->shared_from_this(), message);
}

// The termination reason is only logged; the window stays open, and only the config's callback is
// told.
void LinuxWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* w = static_cast<LinuxWindow*>(self);
  auto keep = w->shared_from_this();
  log::warn(std::string("the window's page process ended (") +
            (reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
             : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "out of memory"
                                                                  : "ended") +
            ")");
  if (w->config_.on_web_process_gone) w->config_.on_web_process_gone();
}

// A page's window.close() goes through the same close hook as the title bar, and the widget is
// destroyed only when the hook does not prevent it.
void LinuxWindow::on_view_close(WebKitWebView*, gpointer self) {
  auto* w = static_cast<LinuxWindow*>(self);
  auto keep = w->shared_from_this();
  if (!w->close_requested()) gtk_widget_destroy(w->window_);
}

}  // namespace kivo::platform
