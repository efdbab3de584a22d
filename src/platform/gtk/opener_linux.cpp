/*
 * Turns a path or URI into a URI and hands it to the desktop. open_with_default_app launches the
 * default handler through GIO. reveal_in_file_manager first asks a FileManager1 service on the
 * session bus to show the item, and falls back to opening the containing folder. Strings that
 * already start with a scheme pass through as they are, and everything else becomes an absolute
 * file URI.
 */
#include <gio/gio.h>

#include <cctype>

#include "platform/gtk/app_linux.h"

namespace kivo::platform {
namespace {

// "scheme:..." with a scheme of two or more characters (so "C:\x" stays a path).
bool looks_like_uri(const std::string& s) {
  // For example, "mailto:x" has the scheme "mailto" and counts as a URI, "a:b" fails because its
  // colon sits at index 1, and "./a:b" fails because it starts with '.'.
  const auto colon = s.find(':');
  if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    const char c = s[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

Result<std::string> to_uri(const std::string& path_or_url) {
  if (looks_like_uri(path_or_url)) return path_or_url;
  std::error_code ec;
  // If the path cannot be made absolute, the original string is passed on, and g_filename_to_uri
  // then rejects a relative one with an error.
  const auto abs = std::filesystem::absolute(path_or_url, ec);
  GError* error = nullptr;
  char* uri = g_filename_to_uri(ec ? path_or_url.c_str() : abs.c_str(), nullptr, &error);
  if (!uri) {
    std::string why = error ? error->message : "invalid path";
    if (error) g_error_free(error);
    return err(why);
  }
  std::string out = uri;
  g_free(uri);
  return out;
}

Result<void> launch(const std::string& uri) {
  GError* error = nullptr;
  GdkAppLaunchContext* ctx = gdk_display_get_app_launch_context(gdk_display_get_default());
  const gboolean ok_ = g_app_info_launch_default_for_uri(uri.c_str(), G_APP_LAUNCH_CONTEXT(ctx), &error);
  if (ctx) g_object_unref(ctx);
  if (!ok_) {
    std::string why = error ? error->message : "cannot open " + uri;
    if (error) g_error_free(error);
    return err(why);
  }
  return ok();
}

class GioOpener final : public Opener {
 public:
  Result<void> open_with_default_app(const std::string& path_or_url) override {
    auto uri = to_uri(path_or_url);
    if (!uri) return err(uri.error());
    return launch(*uri);
  }

  // Only an actual reply counts as shown. A missing bus, a call error or no answer within 3000 ms
  // falls back to opening the parent folder; for a bare "notes.txt" the parent is empty, so the
  // file itself is opened.
  Result<void> reveal_in_file_manager(const std::filesystem::path& path) override {
    auto uri = to_uri(path.string());
    if (!uri) return err(uri.error());
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      const char* items[] = {uri->c_str(), nullptr};
      GError* error = nullptr;
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
          "ShowItems", g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
      g_object_unref(bus);
      if (reply) {
        g_variant_unref(reply);
        return ok();
      }
      if (error) g_error_free(error);
    }
    // No file manager answers: open the folder that holds it.
    return open_with_default_app(path.parent_path().empty() ? path.string() : path.parent_path().string());
  }
};

}  // namespace

std::unique_ptr<Opener> make_opener() { return std::make_unique<GioOpener>(); }

}  // namespace kivo::platform
