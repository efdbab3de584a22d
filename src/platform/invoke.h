#pragma once
// Page-to-shell command calls. A page calls `window.__KIVO_IPC__.invoke(command, args)`; the
// shell checks the call against the grants (window label, page origin, command), runs the service's
// own command ("plugin:<service>|<name>") or hands the call to the application's command handler, and
// answers it exactly once through its Responder. Refusals and unknown commands answer with an error.
#include <functional>
#include <memory>
#include <string>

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

}  // namespace kivo::platform
