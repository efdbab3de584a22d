// Power actions through systemd-logind on the system bus.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gtk/app_linux.h"

namespace kivo::platform {
namespace {

constexpr const char* LOGIND = "org.freedesktop.login1";
constexpr const char* LOGIND_PATH = "/org/freedesktop/login1";
constexpr const char* LOGIND_MANAGER = "org.freedesktop.login1.Manager";

// A connection of its own: the shared system-bus connection ends the process when the bus goes away.
GDBusConnection* connect_system_bus() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (address == nullptr) return nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  return bus;
}

// Calls the manager's methods one after the other, each once the previous one answered (whatever
// it answered), then lets the connection go. Replies arrive on the main loop.
struct Calls {
  GDBusConnection* bus;
  std::vector<std::pair<const char*, std::function<GVariant*()>>> steps;
  std::size_t next = 0;
};

void call_next(Calls* calls) {
  if (calls->next == calls->steps.size()) {
    g_object_unref(calls->bus);
    delete calls;
    return;
  }
  auto& [method, args] = calls->steps[calls->next++];
  g_dbus_connection_call(
      calls->bus, LOGIND, LOGIND_PATH, LOGIND_MANAGER, method, args(), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr))
          g_variant_unref(reply);
        call_next(static_cast<Calls*>(data));
      },
      calls);
}

void run_calls(std::vector<std::pair<const char*, std::function<GVariant*()>>> steps) {
  GDBusConnection* bus = connect_system_bus();
  if (bus == nullptr) return;
  call_next(new Calls{bus, std::move(steps)});
}

class LogindPower final : public Power {
 public:
  void schedule_shutdown(const std::string& message, std::chrono::seconds delay) override {
    const gint64 delay_us = static_cast<gint64>(delay.count()) * G_USEC_PER_SEC;
    run_calls({
        {"SetWallMessage", [message] { return g_variant_new("(sb)", message.c_str(), TRUE); }},
        // The delay counts from the moment the shutdown is scheduled.
        {"ScheduleShutdown",
         [delay_us] { return g_variant_new("(st)", "poweroff", static_cast<guint64>(g_get_real_time() + delay_us)); }},
    });
  }

  void suspend() override {
    run_calls({{"Suspend", [] { return g_variant_new("(b)", FALSE); }}});
  }
};

}  // namespace

std::unique_ptr<Power> make_power() { return std::make_unique<LogindPower>(); }

}  // namespace kivo::platform
