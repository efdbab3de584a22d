#pragma once
// IPC command calls. A page calls `window.__KIVO_IPC__.invoke(command, args)`; the
// shell checks the call against the grants (window label, page origin, command), runs the service's
// own command ("plugin:<service>|<name>") or hands the call to the application's command handler, and
// answers it exactly once through its Responder. Refusals and unknown commands answer with an error.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace kivo::platform {

class App;

// Answers one command call once; later answers are dropped. Copies share the same call, so a
// responder can be moved into a task that answers later, from any thread.
class Responder {
 public:
  // The value arrives as compact JSON text.
  using Sink = std::function<void(bool ok, const std::string& json_text)>;
  Responder() = default;
  explicit Responder(Sink sink);

  void resolve(const nlohmann::json& value) const;
  // Answers with JSON text as it stands, for a value whose key order matters.
  void resolve_json_text(const std::string& json_text) const;
  void reject(const std::string& error) const;
  bool answered() const;

 private:
  struct Call;
  std::shared_ptr<Call> call_;
};

struct Invoke {
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  std::string window_label;
  std::string page_url;
  Responder responder;
};

// The application's command handler: returns false when it does not know the command name.
using CommandHandler = std::function<bool(App&, Invoke&)>;

// Error texts of the shell's own command handling.
std::string command_not_found_error(const std::string& command);
std::string invalid_argument_error(const std::string& command, const std::string& key, const std::string& why);
std::string not_allowed_error(const std::string& command, const std::string& label, const std::string& url);

// Checks the call against the context's grants and runs it: a service command of the layer, or the
// application's handler. Runs on the main thread; the answer may come later.
void dispatch_invoke(App& app, Invoke call);

// One call as the page's core bundle sends it: {"key": text, "id": integer, "cmd": text, "args": object}.
struct IpcMessage {
  std::string key;
  long long id = 0;
  std::string command;
  nlohmann::json args = nlohmann::json::object();
};
// Messages longer than this, or nested deeper, are no call.
inline constexpr std::size_t IPC_MESSAGE_LIMIT = 1 << 20;
inline constexpr int IPC_NESTING_LIMIT = 64;
// None when the text is not such a call; never throws, whatever a frame posts.
std::optional<IpcMessage> decode_ipc_message(std::string_view text);

// Where a message came from and how its answer goes back.
struct IpcSource {
  std::string window_label;
  std::string page_url;                                 // the window's page at that moment
  std::string trusted_origin;                           // the window's; empty: no page may call
  std::function<void(const std::string& script)> eval;  // runs a script in that page
};
// A message posted to the handler: taken only when it is a call with the page key from a page of
// the trusted origin; then checked against the grants and run, and answered through `source.eval`.
// Anything else is dropped without an answer.
void receive_ipc_message(App& app, std::string_view page_key, const IpcSource& source, std::string_view message);

}  // namespace kivo::platform
