#pragma once
// A GTK window holding one WebKit web view (internal to the Linux platform code).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>

#include "platform/gtk/app_linux.h"
#include "platform/window.h"

namespace kivo::platform {

class LinuxWindow final : public Window, public std::enable_shared_from_this<LinuxWindow> {
 public:
  static Result<std::shared_ptr<LinuxWindow>> create(LinuxApp& app, WindowConfig config);
  ~LinuxWindow() override;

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
  Result<void> eval_checked(const std::string& script,
                            std::function<void(std::optional<std::string> value)> done) override;
  Result<void> set_cookie(const Cookie& cookie, std::function<void()> then) override;
  Result<void> delete_cookies(const std::string& url, const std::string& name) override;
  void revoke_trust() override;
  Result<WindowGeometry> geometry() const override;
  Result<void> apply_geometry(const WindowGeometry& g, unsigned flags) override;
  Result<ScreenArea> work_area_at(int x, int y) const override;

  void load_initial();
  // The origin whose calls are taken now: empty once trust was revoked or while the trust check
  // says no. Main thread.
  std::string calling_origin() const;
  WebKitWebView* view() const { return view_; }

 private:
  LinuxWindow(LinuxApp& app, WindowConfig config);
  Result<void> build();
  void add_page_scripts();
  // Runs `op` on the main thread: at once there, queued elsewhere.
  Result<void> on_main(std::function<void(LinuxWindow&)> op);
  bool close_requested();

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* e, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* e, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent e, gpointer self);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);

  LinuxApp& app_;
  WindowConfig config_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* ucm_ = nullptr;
  std::atomic<bool> gone_{false};
  bool trust_revoked_ = false;  // main thread
  // Main thread only.
  GdkWindowState state_ = GdkWindowState(0);
  WindowGeometry normal_;
  struct Press {
    int button = 0;
    double x_root = 0, y_root = 0;
    guint32 time = 0;
  } last_press_;
  mutable std::mutex url_mu_;
  std::string url_;
};

// The shell's own scheme serving the embedded assets.
void register_asset_scheme(LinuxApp& app);
// WebDriver automation of the main window (test builds started with --automation).
void enable_automation(LinuxApp& app);

}  // namespace kivo::platform
