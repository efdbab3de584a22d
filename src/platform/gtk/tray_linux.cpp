// The tray icon as an application indicator with a GTK menu.
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/gtk/app_linux.h"
#include "platform/posix/paths_linux.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace kivo::platform {
namespace {

class IndicatorTray final : public LinuxTray {
 public:
  IndicatorTray(App& app, TrayConfig config) : app_(app), config_(std::move(config)) {}
  ~IndicatorTray() override {
    if (indicator_) {
      app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
      g_object_unref(indicator_);
    }
    if (menu_) gtk_widget_destroy(menu_);
    std::error_code ec;
    if (!icon_dir_.empty()) std::filesystem::remove_all(icon_dir_, ec);
  }

  Result<void> build() {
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

    std::string icon_name = "";
    if (config_.icon) {
      // The indicator loads its icon by name from a folder.
      // Without a runtime folder, the cache folder (else the temporary folder) holds it.
      std::filesystem::path base;
      if (auto runtime = xdg_runtime_dir()) base = *runtime;
      else if (auto cache = xdg_cache_home()) base = *cache;
      else base = temp_dir();
      icon_dir_ = base / ("kivo-tray-" + std::to_string(getpid()));
      icon_name = "kivo-tray-icon";
      if (GdkPixbuf* pb = pixbuf_from_icon(*config_.icon)) {
        gchar* png = nullptr;
        gsize size = 0;
        // Through the file module: in the temporary folder, another account may have planted the name.
        if (gdk_pixbuf_save_to_buffer(pb, &png, &size, "png", nullptr, nullptr))
          (void)write_private_file(icon_dir_, icon_name + ".png", std::string_view(png, size));
        g_free(png);
        g_object_unref(pb);
      }
    }
    indicator_ = app_indicator_new(config_.id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!indicator_) return err("cannot create the tray icon");
    if (!icon_dir_.empty()) app_indicator_set_icon_theme_path(indicator_, icon_dir_.c_str());
    if (!icon_name.empty()) app_indicator_set_icon_full(indicator_, icon_name.c_str(), config_.tooltip.c_str());
    app_indicator_set_title(indicator_, config_.tooltip.c_str());
    app_indicator_set_menu(indicator_, GTK_MENU(menu_));
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    return ok();
  }

 private:
  static void on_activate(GtkMenuItem* item, gpointer self) {
    auto* t = static_cast<IndicatorTray*>(self);
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "kivo-id"));
    if (id && t->config_.on_menu_event) t->config_.on_menu_event(t->app_, id);
  }

  App& app_;
  TrayConfig config_;
  GtkWidget* menu_ = nullptr;
  AppIndicator* indicator_ = nullptr;
  std::filesystem::path icon_dir_;
};

}  // namespace

std::unique_ptr<LinuxTray> make_tray(App& app, TrayConfig config, Result<void>& result) {
  auto tray = std::make_unique<IndicatorTray>(app, std::move(config));
  result = tray->build();
  if (!result) return nullptr;
  return tray;
}

}  // namespace kivo::platform
