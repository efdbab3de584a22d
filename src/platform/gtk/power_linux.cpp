// Power actions through systemd-logind on the system bus.
#include <gio/gio.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gtk/app_linux.h"
#include "platform/system_bus.h"

namespace kivo::platform {
namespace {

constexpr const char* LOGIND = "org.freedesktop.login1";
constexpr const char* LOGIND_PATH = "/org/freedesktop/login1";
constexpr const char* LOGIND_MANAGER = "org.freedesktop.login1.Manager";

// How long the system bus gets to take the connection, and then each call, before the action is
// given up: a bus that accepts and never answers must not hold anything up.
constexpr guint BUS_LIMIT_MS = 5000;

using Steps = std::vector<std::pair<const char*, std::function<GVariant*()>>>;

// Connects to the system bus, then calls the manager's methods one after the other, each once the
// previous one answered (whatever it answered), then lets the connection go. Everything happens on
// the main loop; nothing waits on the bus.
struct Calls {
  Steps steps;
  std::size_t next = 0;
  GDBusConnection* bus = nullptr;
  GCancellable* cancel = g_cancellable_new();
  guint timer = 0;
};

void finish(Calls* calls) {
  if (calls->timer) g_source_remove(calls->timer);
  if (calls->bus) {
    g_dbus_connection_close(calls->bus, nullptr, nullptr, nullptr);
    g_object_unref(calls->bus);
  }
  g_object_unref(calls->cancel);
  delete calls;
}

void call_next(Calls* calls) {
  if (calls->next == calls->steps.size()) {
    finish(calls);
    return;
  }
  auto& [method, args] = calls->steps[calls->next++];
  g_dbus_connection_call(
      calls->bus, LOGIND, LOGIND_PATH, LOGIND_MANAGER, method, args(), nullptr, G_DBUS_CALL_FLAGS_NONE,
      static_cast<gint>(BUS_LIMIT_MS), nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr))
          g_variant_unref(reply);
        call_next(static_cast<Calls*>(data));
      },
      calls);
}

void run_calls(Steps steps) {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (address == nullptr) return;
  auto* calls = new Calls{std::move(steps)};
  calls->timer = g_timeout_add(
      BUS_LIMIT_MS,
      [](gpointer data) -> gboolean {
        auto* c = static_cast<Calls*>(data);
        c->timer = 0;
        g_cancellable_cancel(c->cancel);
        return G_SOURCE_REMOVE;
      },
      calls);
  // A connection of its own: the shared system-bus connection ends the process when the bus goes away.
  g_dbus_connection_new_for_address(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, calls->cancel,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* c = static_cast<Calls*>(data);
        if (c->timer) g_source_remove(c->timer);
        c->timer = 0;
        c->bus = g_dbus_connection_new_for_address_finish(result, nullptr);
        // No bus, or none in time: the action is not carried out, and nobody is told.
        if (c->bus == nullptr) finish(c);
        else call_next(c);
      },
      calls);
  g_free(address);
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

SystemBusProbe probe_system_bus(std::chrono::milliseconds limit) {
  SystemBusProbe probe;
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (address == nullptr) return probe;
  probe.address = address;
  // On a context of its own, so that nothing else of the main loop runs meanwhile.
  struct Wait {
    bool done = false;
    bool timed_out = false;
    GDBusConnection* bus = nullptr;
    GCancellable* cancel = g_cancellable_new();
  } wait;
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
  g_source_set_callback(
      timer,
      [](gpointer data) -> gboolean {
        auto* w = static_cast<Wait*>(data);
        w->timed_out = true;
        g_cancellable_cancel(w->cancel);
        return G_SOURCE_REMOVE;
      },
      &wait, nullptr);
  g_source_attach(timer, context);
  g_dbus_connection_new_for_address(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, wait.cancel,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* w = static_cast<Wait*>(data);
        w->bus = g_dbus_connection_new_for_address_finish(result, nullptr);
        w->done = true;
      },
      &wait);
  while (!wait.done) g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  g_object_unref(wait.cancel);
  g_free(address);
  if (wait.bus) {
    g_dbus_connection_close_sync(wait.bus, nullptr, nullptr);
    g_object_unref(wait.bus);
    probe.state = SystemBusState::Answers;
  } else {
    probe.state = wait.timed_out ? SystemBusState::Silent : SystemBusState::Unreachable;
  }
  return probe;
}

void leave_system_bus() { g_setenv("DBUS_SYSTEM_BUS_ADDRESS", NO_SYSTEM_BUS, TRUE); }

std::unique_ptr<Power> make_power() { return std::make_unique<LogindPower>(); }

}  // namespace kivo::platform
