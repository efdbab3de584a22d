#pragma once
// Windows with a web view. A window is created hidden or shown from a WindowConfig, found again by its
// label (`App::find_window`) and driven through the operations below. The navigation hook sees every
// navigation of the window's page before it starts (return false to cancel it); the page-load hook sees
// each load start and finish. `eval_in_window` may be called from any thread: the script runs in the
// page on the main thread, and it fails only when the web view is gone. Every other operation is meant
// for the main thread; called elsewhere it is queued there and answers at once.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/context.h"
#include "platform/result.h"

namespace kivo::platform {

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
};

enum class PageLoadEvent { Started, Finished };

using NavigationHook = std::function<bool(const std::string& url)>;
using NewWindowHook = std::function<void(const std::string& url)>;
using PageLoadHook = std::function<void(PageLoadEvent event, const std::string& url)>;

struct WindowConfig {
  std::string label;
  std::string url;  // initial page: an absolute URL ("data:", "http:", "kivo:")
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  bool decorations = true;
  bool visible = true;
  std::optional<Rgba> background;          // the window's own colour
  std::optional<Rgba> webview_background;  // drawn before the page paints
  bool native_drag_drop = true;            // false: the page gets HTML drag-and-drop of files
  // Applied to every page of the window as if each had sent it as a header; empty: none.
  std::string content_security_policy;
  std::optional<Icon> icon;  // default: the context's default window icon
  NavigationHook on_navigation;
  // A page asks for a new window (a link with a target, window.open); the window opens none.
  NewWindowHook on_new_window;
  // The origin ("http://127.0.0.1:8384") whose pages, in the window's main frame, may call the shell's
  // commands: only they get the page key. Empty: no page may.
  std::string trusted_origin;
  // Asked on the main thread before each call of a page of `trusted_origin`: false drops the call.
  // Unset: every such call is taken.
  std::function<bool()> trust_check;
  PageLoadHook on_page_load;
  // The process that ran the window's page has ended (it crashed, was killed or ran out of memory):
  // the window shows nothing until it navigates again.
  std::function<void()> on_web_process_gone;
};

// Size, position and flags of a window, as the window-state service stores them. Size and position
// are those of the normal window, also while it is maximized or full screen.
struct WindowGeometry {
  int x = 0, y = 0;
  int width = 0, height = 0;
  bool maximized = false;
  bool visible = false;
  bool decorated = true;
  bool fullscreen = false;
};

// A rectangle of the screen, in the coordinates of WindowGeometry.
struct ScreenArea {
  int x = 0, y = 0;
  int width = 0, height = 0;
  friend bool operator==(const ScreenArea&, const ScreenArea&) = default;
};

// Which parts of a WindowGeometry a restore applies.
enum StateFlags : unsigned {
  STATE_SIZE = 1u << 0,
  STATE_POSITION = 1u << 1,
  STATE_MAXIMIZED = 1u << 2,
  STATE_VISIBLE = 1u << 3,
  STATE_DECORATIONS = 1u << 4,
  STATE_FULLSCREEN = 1u << 5,
  STATE_ALL = 0x3f,
};

enum class WindowEventKind { CloseRequested, Destroyed, Focused, Unfocused, Moved, Resized };

class WindowEvent {
 public:
  explicit WindowEvent(WindowEventKind kind) : kind_(kind) {}
  WindowEventKind kind() const { return kind_; }
  // Only meaningful for CloseRequested: the window stays open.
  void prevent_close() { prevented_ = true; }
  bool close_prevented() const { return prevented_; }

 private:
  WindowEventKind kind_;
  bool prevented_ = false;
};

// A cookie for the pages of `url`'s host: a session cookie (gone with the process), path "/", sent
// on same-site requests only and hidden from page scripts.
struct Cookie {
  std::string url;
  std::string name;
  std::string value;
};

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  virtual std::string url() const = 0;  // the page's current URL

  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> unminimize() = 0;
  virtual Result<void> minimize() = 0;
  virtual Result<void> set_focus() = 0;
  virtual Result<void> toggle_maximize() = 0;
  virtual Result<bool> is_maximized() const = 0;
  virtual Result<bool> is_visible() const = 0;
  // Moves the window with the pointer while the primary button stays down (title-bar drag).
  virtual Result<void> start_dragging() = 0;
  // Asks the window to close: the window-event hook sees CloseRequested and may prevent it.
  virtual Result<void> close() = 0;

  virtual Result<void> navigate(const std::string& url) = 0;
  virtual Result<void> eval(const std::string& script) = 0;
  // The same, then `done` on the main thread with the script's value as JSON text ("null" for a value
  // JSON has no form for), or none when the script did not run (the page's process ended first).
  virtual Result<void> eval_checked(const std::string& script,
                                    std::function<void(std::optional<std::string> value)> done) = 0;
  // Puts the cookie into the web view's cookie store, then runs `then` on the main thread (also when
  // the store refused it).
  virtual Result<void> set_cookie(const Cookie& cookie, std::function<void()> then) = 0;
  // Takes the cookies named `name` of `url`'s host out of the web view's store.
  virtual Result<void> delete_cookies(const std::string& url, const std::string& name) = 0;
  // From now on no page of the window gets the page key and every call of a page is dropped.
  virtual void revoke_trust() = 0;

  virtual Result<WindowGeometry> geometry() const = 0;
  virtual Result<void> apply_geometry(const WindowGeometry& g, unsigned flags) = 0;
  // The work area (without panels and docks) of the monitor that holds the point, else of the one
  // nearest to it. Main thread.
  virtual Result<ScreenArea> work_area_at(int x, int y) const = 0;
};

inline Result<void> eval_in_window(Window& window, const std::string& script) { return window.eval(script); }

}  // namespace kivo::platform
