// The tray icon as an application indicator with a GTK menu.
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/files.h"
#include "platform/gtk/app_linux.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/posix/paths_linux.h"

namespace kivo::platform {
namespace {

constexpr const char* WATCHER = "org.kde.StatusNotifierWatcher";
// How long an indicator may take to connect to the desktop's watcher once that is there, and how
// often it is built anew when it does not.
constexpr guint REGISTER_LIMIT_MS = 5000;
constexpr int REBUILDS = 3;

// libayatana-appindicator looks for the desktop's StatusNotifierWatcher with a name watch of its own
// and takes its session-bus connection by a separate lookup; when the watch finds the watcher before
// that lookup has come back, the indicator builds its watcher proxy on no connection and never
// registers (until the watcher goes and comes back). So the indicator is made only once the session
// bus is connected, when both lookups come back at once; and when the watcher is there and the
// indicator has not connected to it in time after all, it is built anew.
class IndicatorTray final : public LinuxTray {
 public:
  IndicatorTray(App& app, TrayConfig config) : app_(app), config_(std::move(config)) {}
  ~IndicatorTray() override {
    if (cancel_) {
      g_cancellable_cancel(cancel_);
      g_object_unref(cancel_);
    }
    if (watch_) g_bus_unwatch_name(watch_);
    if (timer_) g_source_remove(timer_);
    drop_indicator();
    if (bus_) g_object_unref(bus_);
    std::error_code ec;
    if (!icon_dir_.empty()) std::filesystem::remove_all(icon_dir_, ec);
  }

  Result<void> build() {
    if (auto menu = build_menu(); !menu) return menu;
    if (config_.icon) {
      // The indicator loads its icon by name from a folder.
      // Without a runtime folder, the cache folder (else the temporary folder) holds it.
      std::filesystem::path base;
      if (auto runtime = xdg_runtime_dir()) base = *runtime;
      else if (auto cache = xdg_cache_home()) base = *cache;
      else base = temp_dir();
      icon_dir_ = base / ("kivo-tray-" + std::to_string(getpid()));
      icon_name_ = "kivo-tray-icon";
      if (GdkPixbuf* pb = pixbuf_from_icon(*config_.icon)) {
        gchar* png = nullptr;
        gsize size = 0;
        // Through the file module: in the temporary folder, another account may have planted the name.
        if (gdk_pixbuf_save_to_buffer(pb, &png, &size, "png", nullptr, nullptr))
          (void)write_private_file(icon_dir_, icon_name_ + ".png", std::string_view(png, size));
        g_free(png);
        g_object_unref(pb);
      }
    }
    cancel_ = g_cancellable_new();
    g_bus_get(G_BUS_TYPE_SESSION, cancel_, on_bus, this);
    return ok();
  }

 private:
  Result<void> build_menu() {
    menu_ = gtk_menu_new();
    if (!menu_) return err("cannot create the tray menu");
    g_object_ref_sink(menu_);
    for (const auto& item : config_.menu) {
      GtkWidget* w = item.separator ? gtk_separator_menu_item_new() : gtk_menu_item_new_with_label(item.label.c_str());
      if (!w) return err("cannot create the menu item `" + item.id + "`");
      gtk_widget_set_sensitive(w, item.enabled);
      if (!item.separator) {
        g_object_set_data_full(G_OBJECT(w), "kivo-id", g_strdup(item.id.c_str()), g_free);
        g_signal_connect(w, "activate", G_CALLBACK(on_activate), this);
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu_), w);
    }
    gtk_widget_show_all(menu_);
    return ok();
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      return;  // the tray is gone
    }
    auto* t = static_cast<IndicatorTray*>(self);
    // Without a session bus the indicator falls back to the system tray of the display.
    if (error) {
      log::warn(std::string("the tray icon has no session bus: ") + error->message);
      g_error_free(error);
    }
    t->bus_ = bus;
    t->make_indicator();
    if (bus)
      t->watch_ = g_bus_watch_name_on_connection(bus, WATCHER, G_BUS_NAME_WATCHER_FLAGS_NONE, on_watcher, on_no_watcher,
                                                 t, nullptr);
  }

  void make_indicator() {
    indicator_ = app_indicator_new(config_.id.c_str(), icon_name_.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator_) {
      log::error("cannot create the tray icon");
      return;
    }
    g_signal_connect(indicator_, "connection-changed", G_CALLBACK(on_connection_changed), this);
    if (!icon_dir_.empty()) app_indicator_set_icon_theme_path(indicator_, icon_dir_.c_str());
    if (!icon_name_.empty()) app_indicator_set_icon_full(indicator_, icon_name_.c_str(), config_.tooltip.c_str());
    app_indicator_set_title(indicator_, config_.tooltip.c_str());
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
  }

  void drop_indicator() {
    if (indicator_) {
      g_signal_handlers_disconnect_by_data(indicator_, this);
      app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
      // One that missed its watcher proxy keeps a reference to itself for good; disposed, it leaves its
      // object paths on the bus free for the next. Its dispose does not bear a second run, so the
      // disposed object is not unreferenced.
      g_object_run_dispose(G_OBJECT(indicator_));
      indicator_ = nullptr;
    }
    if (menu_) gtk_widget_destroy(menu_);
    menu_ = nullptr;
  }

  // The indicator's "connected": it has found the watcher through a proxy of its own. An indicator
  // that missed the proxy stays unconnected for good while the watcher is there.
  bool connected() const {
    gboolean connected = FALSE;
    if (indicator_) g_object_get(indicator_, "connected", &connected, nullptr);
    return connected;
  }

  static void on_watcher(GDBusConnection*, const gchar*, const gchar*, gpointer self) {
    auto* t = static_cast<IndicatorTray*>(self);
    if (t->timer_ == 0 && !t->connected()) t->timer_ = g_timeout_add(REGISTER_LIMIT_MS, on_register_limit, t);
  }

  static void on_no_watcher(GDBusConnection*, const gchar*, gpointer self) {
    auto* t = static_cast<IndicatorTray*>(self);
    if (t->timer_) g_source_remove(t->timer_);
    t->timer_ = 0;
  }

  static void on_connection_changed(AppIndicator*, gboolean connected, gpointer self) {
    auto* t = static_cast<IndicatorTray*>(self);
    if (connected && t->timer_) {
      g_source_remove(t->timer_);
      t->timer_ = 0;
    }
  }

  static gboolean on_register_limit(gpointer self) {
    auto* t = static_cast<IndicatorTray*>(self);
    t->timer_ = 0;
    if (t->connected() || t->rebuilds_ >= REBUILDS) return G_SOURCE_REMOVE;
    ++t->rebuilds_;
    log::warn("the tray icon did not connect to the desktop's status notifier watcher in time; building it anew");
    t->drop_indicator();
    if (auto menu = t->build_menu(); !menu) {
      log::error("the tray icon cannot be built anew: " + menu.error());
      return G_SOURCE_REMOVE;
    }
    t->make_indicator();
    t->timer_ = g_timeout_add(REGISTER_LIMIT_MS, on_register_limit, t);
    return G_SOURCE_REMOVE;
  }

  static void on_activate(GtkMenuItem* item, gpointer self) {
    auto* t = static_cast<IndicatorTray*>(self);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "kivo-id"));
    if (id && t->config_.on_menu_event) t->config_.on_menu_event(t->app_, id);
  }

  App& app_;
  TrayConfig config_;
  GtkWidget* menu_ = nullptr;
  AppIndicator* indicator_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  GCancellable* cancel_ = nullptr;
  guint watch_ = 0;
  guint timer_ = 0;
  int rebuilds_ = 0;
  std::string icon_name_;
  std::filesystem::path icon_dir_;
};

}  // namespace

Result<std::unique_ptr<LinuxTray>> make_tray(App& app, TrayConfig config) {
  auto tray = std::make_unique<IndicatorTray>(app, std::move(config));
  if (auto built = tray->build(); !built) return err(built.error());
  return std::unique_ptr<LinuxTray>(std::move(tray));
}

}  // namespace kivo::platform
