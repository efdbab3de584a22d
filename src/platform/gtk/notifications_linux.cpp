// Desktop notifications over the session bus (org.freedesktop.Notifications).
#include "platform/gtk/app_linux.h"

namespace kivo::platform {
namespace {

// Reports permission as always granted and never prompts, so notify is the only part that reaches
// the bus.
class DbusNotifications final : public Notifications {
 public:
  explicit DbusNotifications(std::string app_name) : app_name_(std::move(app_name)) {}

  bool is_permission_granted() override { return true; }
  std::string request_permission() override { return "granted"; }

  Result<void> notify(const Notification& n) override {
    // Fetches the shared session-bus connection with a reference of its own, which is dropped once
    // the call has been sent.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return err("no session bus for notifications");
    GVariantBuilder actions, hints;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // The call runs asynchronously with no callback, so the server's answer and any error are
    // dropped and ok() only means the request was sent; replaces_id 0 asks for a new notification,
    // and expiry -1 leaves the timeout to the server.
    g_dbus_connection_call(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                           "org.freedesktop.Notifications", "Notify",
                           g_variant_new("(susssasa{sv}i)", app_name_.c_str(), 0u, "", n.title.c_str(), n.body.c_str(),
                                         &actions, &hints, -1),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr, nullptr);
    g_object_unref(bus);
    return ok();
  }

 private:
  std::string app_name_;
};

}  // namespace

std::unique_ptr<Notifications> make_notifications(const AppContext& context) {
  return std::make_unique<DbusNotifications>(context.config.product_name);
}

}  // namespace kivo::platform
