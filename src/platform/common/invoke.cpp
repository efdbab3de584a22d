/*
 * Turns a message from a page into a command call and answers it exactly once through a Responder.
 * receive_ipc_message decodes the text, checks the page key and that the page is on its trusted
 * origin, and builds an Invoke whose responder sends the settle script back through the page's
 * eval. dispatch_invoke then checks the window's capabilities. Commands starting with "plugin:" go
 * to the built-in services here, and every other command goes to the app's own command handler.
 * Each path ends in resolve or reject, and a second answer is dropped.
 */
#include "platform/invoke.h"

#include <atomic>
#include <mutex>

#include "platform/app.h"
#include "platform/global_scripts.h"
#include "platform/url.h"

namespace kivo::platform {

// State shared by every copy of a Responder, so answering through any copy marks the call answered
// for all of them.
struct Responder::Call {
  Sink sink;
  std::atomic<bool> answered{false};
};

// Each new Responder gets its own Call, and the sink is moved into it.
Responder::Responder(Sink sink) : call_(std::make_shared<Call>()) { call_->sink = std::move(sink); }

namespace {
std::string compact(const nlohmann::json& value) {
  // One-line JSON with no indent and ASCII kept as is; invalid UTF-8 is replaced rather than
  // throwing.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

void Responder::resolve(const nlohmann::json& value) const { resolve_json_text(compact(value)); }

void Responder::resolve_json_text(const std::string& json_text) const {
  // exchange(true) returns the old flag, so only the first resolve or reject reaches the sink and
  // later ones return here. A default-constructed Responder with no Call never answers.
  if (!call_ || call_->answered.exchange(true)) return;
  if (call_->sink) call_->sink(true, json_text);
}

void Responder::reject(const std::string& error) const {
  if (!call_ || call_->answered.exchange(true)) return;
  // The error text is sent as a JSON string, so the page receives it quoted and escaped.
  if (call_->sink) call_->sink(false, compact(nlohmann::json(error)));
}

bool Responder::answered() const { return call_ && call_->answered.load(); }

std::string command_not_found_error(const std::string& command) { return "command " + command + " not found"; }

std::string invalid_argument_error(const std::string& command, const std::string& key, const std::string& why) {
  return "invalid args `" + key + "` for command `" + command + "`: " + why;
}

std::string not_allowed_error(const std::string& command, const std::string& label, const std::string& url) {
  constexpr size_t shown = 80;
  // Long page URLs are cut to their first 80 characters plus "...". A 100-character URL shows 80
  // characters and the dots; an 80-character URL is shown whole.
  return command + " not allowed on window \"" + label + "\" for the page " +
         (url.size() > shown ? url.substr(0, shown) + "..." : url);
}

namespace {

using json = nlohmann::json;

// Maps a Result<void> onto the responder: success resolves with JSON null, and failure rejects
// with the error text.
void answer(const Invoke& call, const Result<void>& r) {
  if (r) call.responder.resolve(nullptr);
  else call.responder.reject(r.error());
}

// The window a window command names (`label`), else the calling window.
std::shared_ptr<Window> target_window(App& app, const Invoke& call) {
  std::string label = call.window_label;
  // A `label` argument that is not a string is ignored, and the calling window is used instead.
  if (call.args.contains("label") && call.args["label"].is_string()) label = call.args["label"].get<std::string>();
  return app.find_window(label);
}

void window_command(App& app, const Invoke& call, const std::string& name) {
  auto w = target_window(app, call);
  // Rejects before any command name is checked, so an unknown command on a missing window reports
  // "window not found".
  if (!w) return call.responder.reject("window not found");
  if (name == "minimize") return answer(call, w->minimize());
  if (name == "toggle_maximize" || name == "internal_toggle_maximize") return answer(call, w->toggle_maximize());
  if (name == "start_dragging") return answer(call, w->start_dragging());
  if (name == "close") return answer(call, w->close());
  if (name == "is_maximized") {
    auto m = w->is_maximized();
    return m ? call.responder.resolve(*m) : call.responder.reject(m.error());
  }
  call.responder.reject(command_not_found_error(call.command));
}

// Process-wide counter for listener ids. It starts at 1 and is shared by all windows and threads.
std::atomic<long> g_next_listener{1};

void event_command(App& app, const Invoke& call, const std::string& name) {
  if (name == "listen") {
    if (!call.args.contains("event") || !call.args["event"].is_string())
      return call.responder.reject(invalid_argument_error(call.command, "event", "expected a string"));
    // Only hands out a fresh id and records no subscription. Unlisten below likewise only
    // resolves.
    return call.responder.resolve(g_next_listener.fetch_add(1));
  }
  if (name == "unlisten") return call.responder.resolve(nullptr);
  if (name == "emit" || name == "emit_to") {
    if (!call.args.contains("event") || !call.args["event"].is_string())
      return call.responder.reject(invalid_argument_error(call.command, "event", "expected a string"));
    // A missing payload is sent as null. Emit and emit_to take the same path, and both deliver
    // through emit_to_pages.
    const json payload = call.args.value("payload", json(nullptr));
    return answer(call, app.emit_to_pages(call.args["event"].get<std::string>(), payload));
  }
  call.responder.reject(command_not_found_error(call.command));
}

void autostart_command(App& app, const Invoke& call, const std::string& name) {
  auto* a = app.autostart();
  if (!a) return call.responder.reject("the autostart service is not available");
  if (name == "enable") return answer(call, a->enable());
  if (name == "disable") return answer(call, a->disable());
  if (name == "is_enabled") {
    auto on = a->is_enabled();
    return on ? call.responder.resolve(*on) : call.responder.reject(on.error());
  }
  call.responder.reject(command_not_found_error(call.command));
}

void notification_command(App& app, const Invoke& call, const std::string& name) {
  auto* n = app.notifications();
  if (!n) return call.responder.reject("the notification service is not available");
  if (name == "is_permission_granted") return call.responder.resolve(n->is_permission_granted());
  if (name == "request_permission" || name == "permission_state")
    return call.responder.resolve(n->request_permission());
  if (name == "notify" || name == "show") {
    const json opts = call.args.value("options", json::object());
    // An `options` value that is present but not an object is rejected. A missing one defaults to
    // an empty object, which gives a note with empty title and body.
    if (!opts.is_object())
      return call.responder.reject(invalid_argument_error(call.command, "options", "expected an object"));
    Notification note;
    if (opts.contains("title") && opts["title"].is_string()) note.title = opts["title"].get<std::string>();
    if (opts.contains("body") && opts["body"].is_string()) note.body = opts["body"].get<std::string>();
    return answer(call, n->notify(note));
  }
  // The rest of the service's commands have nothing to do on the desktop.
  call.responder.resolve(nullptr);
}

void app_command(App& app, const Invoke& call, const std::string& name) {
  const auto& pkg = app.context().package;
  if (name == "version") return call.responder.resolve(version_to_string(pkg.version));
  if (name == "name") return call.responder.resolve(pkg.name);
  if (name == "identifier") return call.responder.resolve(app.context().config.identifier);
  // A fixed version string, independent of the package version reported by "version".
  if (name == "framework_version") return call.responder.resolve("1.0.0");
  if (name == "supports_multiple_windows") return call.responder.resolve(true);
  if (name == "bundle_type") return call.responder.resolve(nullptr);
  if (name == "register_listener" || name == "remove_listener") return call.responder.resolve(nullptr);
  call.responder.reject(command_not_found_error(call.command));
}

void plugin_command(App& app, const Invoke& call) {
  const auto bar = call.command.find('|');
  if (bar == std::string::npos) return call.responder.reject(command_not_found_error(call.command));
  // 7 is the length of "plugin:", which dispatch_invoke has already checked. For
  // "plugin:window|minimize" the bar is at 13, so the plugin is "window" and the name is
  // "minimize".
  const std::string plugin = call.command.substr(7, bar - 7);
  const std::string name = call.command.substr(bar + 1);
  if (plugin == "window") return window_command(app, call, name);
  if (plugin == "event") return event_command(app, call, name);
  if (plugin == "autostart") return autostart_command(app, call, name);
  if (plugin == "notification") return notification_command(app, call, name);
  if (plugin == "app") return app_command(app, call, name);
  if (plugin == "opener" && name == "open_url") {
    // No URL is in the opener's scope.
    const std::string url = call.args.value("url", json("")).is_string() ? call.args.value("url", std::string()) : "";
    return call.responder.reject("Not allowed to open url " + url);
  }
  call.responder.reject(command_not_found_error(call.command));
}

}  // namespace

void dispatch_invoke(App& app, Invoke call) {
  // Callers below may read args as an object, so a missing or non-object args becomes {}.
  if (!call.args.is_object()) call.args = json::object();
  const auto& caps = app.context().capabilities;
  // rfind at position 0 tests for the "plugin:" prefix only.
  if (call.command.rfind("plugin:", 0) == 0) {
    if (!command_allowed(caps, call.window_label, call.page_url, call.command))
      return call.responder.reject(not_allowed_error(call.command, call.window_label, call.page_url));
    return plugin_command(app, call);
  }
  // App commands need only the page to be covered by some capability, while plugin commands are
  // checked per command above.
  if (!page_covered(caps, call.window_label, call.page_url))
    return call.responder.reject(not_allowed_error(call.command, call.window_label, call.page_url));
  const auto& handler = app.spec().command_handler;
  // A handler returning false means it does not know the command, which is answered as not found.
  if (!handler || !handler(app, call)) call.responder.reject(command_not_found_error(call.command));
}

namespace {

// The deepest nesting of arrays and objects in a JSON text, strings skipped; stops counting past limit.
bool nesting_within(std::string_view text, int limit) {
  // Counts brackets outside strings. A backslash inside a string skips the next character, so \"
  // does not end the string. With limit 1, "[[1]]" fails at the second '['.
  int depth = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

std::optional<IpcMessage> decode_ipc_message(std::string_view text) {
  // Deep nesting would outrun the stack when a value is written back out.
  if (text.size() > IPC_MESSAGE_LIMIT || !nesting_within(text, IPC_NESTING_LIMIT)) return std::nullopt;
  // Parsing without exceptions yields a discarded value on bad input, which fails the object test
  // below.
  const auto j = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!j.is_object()) return std::nullopt;
  const auto key = j.find("key");
  const auto id = j.find("id");
  const auto cmd = j.find("cmd");
  if (key == j.end() || !key->is_string() || id == j.end() || !id->is_number_integer() || cmd == j.end() ||
      !cmd->is_string())
    return std::nullopt;
  IpcMessage m;
  m.key = key->get<std::string>();
  // Non-negative JSON integers are held as unsigned, so an id of 5 takes the unsigned branch.
  m.id = id->is_number_unsigned() ? static_cast<long long>(id->get<unsigned long long>()) : id->get<long long>();
  m.command = cmd->get<std::string>();
  // Args that are missing or not an object leave m.args at its default, which dispatch_invoke
  // turns into {}.
  if (const auto args = j.find("args"); args != j.end() && args->is_object()) m.args = *args;
  return m;
}

void receive_ipc_message(App& app, std::string_view page_key, const IpcSource& source, std::string_view message) {
  auto m = decode_ipc_message(message);
  // An empty page key matches nothing, so every message is dropped for such a page.
  if (!m || page_key.empty() || m->key != page_key) return;
  // The page URL must share scheme, host and port with the trusted origin. An empty trusted origin
  // drops every message.
  if (source.trusted_origin.empty() || !same_origin(source.page_url, source.trusted_origin)) return;
  Invoke call;
  call.command = std::move(m->command);
  call.args = std::move(m->args);
  call.window_label = source.window_label;
  call.page_url = source.page_url;
  // The id and eval are captured by value, so the answer can arrive after this function returns.
  // With no eval, the answer is dropped.
  call.responder = Responder([eval = source.eval, id = m->id](bool ok, const std::string& json_text) {
    if (eval) eval(ipc_settle_script(id, ok, json_text));
  });
  dispatch_invoke(app, std::move(call));
}

}  // namespace kivo::platform
