// A page's command call through the IPC object, on the fake platform with the real grants and the
// shell's command handler. Input: one byte choosing the calling window and page, then the message
// text as the page posts it.
//   - no message throws or ends the process;
//   - every call that reaches the dispatcher is answered once, with JSON text;
//   - a window other than "main", or a page that is not on the loopback host, gets a refusal and
//     changes nothing.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "manifest/app_manifest.h"
#include "platform/invoke.h"
#include "private_home.h"
#include "shell/app_state.h"
#include "shell/ipc_commands.h"
#include "shell/pending_adds.h"
#include "support/fake_platform.h"

namespace {

namespace platform = kivo::platform;
namespace shell = kivo::shell;
using kivo::testing::FakeApp;

// Async work runs at once, on the calling thread, so that its answer is in before the checks.
class FuzzApp : public FakeApp {
 public:
  using FakeApp::FakeApp;
  void spawn_async_task(std::function<void()> task) override { task(); }
};

[[noreturn]] void fail(const char* what, const std::string& page, std::string_view message) {
  std::fprintf(stderr, "ipc_message: %s\npage: %s\nmessage: %.*s\n", what, page.c_str(),
               static_cast<int>(message.size()), message.data());
  std::abort();
}

struct Caller {
  std::string label;
  std::string page;
  bool outside;  // no grant covers it
};

const std::array<Caller, 8> CALLERS = {{
    {"main", "http://127.0.0.1:8384/", false},
    {"main", "http://127.0.0.1:8384/index.html#x", false},
    {"other", "http://127.0.0.1:8384/", true},
    {"main", "https://example.com/", true},
    {"main", "data:text/html,<iframe>", true},
    {"main", "about:blank", true},
    {"", "http://127.0.0.1:8384/", true},
    {"main", "http://example.com/?http://127.0.0.1:8384/", true},
}};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kivo::fuzz::use_private_home();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view message(reinterpret_cast<const char*>(data) + 1, size - 1);
  Caller caller;
  if (data[0] < CALLERS.size() * 16) {
    caller = CALLERS[data[0] % CALLERS.size()];
  } else {
    const auto lf = message.find('\n');
    caller = {"main", std::string(message.substr(0, lf)), false};
    message = lf == std::string_view::npos ? std::string_view() : message.substr(lf + 1);
  }

  const auto call = platform::decode_ipc_message(message);
  if (!call) return 0;

  platform::Builder b;
  b.manage(std::make_shared<shell::CloseToTray>())
      .manage(std::make_shared<shell::PendingAdds>())
      .add_autostart({})
      .add_notifications()
      .invoke_handler(shell::invoke_app_command);
  auto app = std::make_unique<FuzzApp>(std::move(b).take_spec(), kivo::manifest::build_app_context({}));
  app->fake_updater = std::make_shared<kivo::testing::FakeUpdater>();
  platform::WindowConfig config;
  config.label = "main";
  config.url = "about:blank";
  if (!app->create_window(config).ok()) std::abort();
  auto main = app->window("main");
  main->clear_records();
  app->try_state<shell::PendingAdds>()->queue.items.push_back({{"kind", "url"}, {"url", "magnet:?xt=a"}});

  const auto r = app->invoke(caller.label, caller.page, call->command, call->args);
  if (!r.answered) fail("a call was not answered", caller.page, message);

  if (caller.outside) {
    if (r.ok) fail("a call from outside the grant succeeded", caller.page, message);
    const bool changed = !app->try_state<shell::CloseToTray>()->value.load() || app->fake_autostart()->enabled ||
                         !app->fake_notifications()->shown().empty() || !main->calls().empty() ||
                         !app->emitted().empty() || app->exit_code() ||
                         app->try_state<shell::PendingAdds>()->queue.items.empty() ||
                         app->try_state<shell::PendingAdds>()->queue.ui_ready;
    if (changed) fail("a call from outside the grant changed something", caller.page, message);
  }

  return 0;
}
