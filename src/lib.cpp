#include "lib.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "arguments/add_arguments.h"
#include "manifest/app_manifest.h"
#include "platform/app.h"
#include "platform/fatal.h"
#include "platform/shell_module.h"
#include "platform/thread.h"
#include "setup_app.h"
#include "shell/app_state.h"
#include "shell/exit_sequence.h"
#include "shell/ipc_commands.h"
#include "shell/pending_adds.h"
#include "update/updater_service.h"

namespace kivo {
namespace {

// Builds the context on a one-shot thread with an 8 MiB stack, joined at once.
platform::AppContext build_context_on_thread() {
  auto slot = std::make_shared<std::optional<platform::AppContext>>();
  auto thread = platform::spawn_thread(CONTEXT_THREAD_STACK, [slot] {
    try {
      platform::AppContext ctx;
      manifest::context_thread_main(EMBEDDED_ASSETS, ctx);
      *slot = std::move(ctx);
    } catch (...) {
      slot->reset();
    }
  });
  if (!thread) platform::fatal("unable to create thread with 8MiB stack");
  thread->join();
  if (!*slot) {
    platform::fatal("failed to create the generated application context");
  }
  return std::move(**slot);
}

}  // namespace

void run() {
  platform::Builder builder;
  builder.add_autostart({{"--minimized"}})
      .manage(std::make_shared<shell::CloseToTray>())
      .invoke_handler(shell::invoke_app_command)
      .add_single_instance(shell::handle_second_instance, arguments::skipped_arguments)
      .add_deep_link({})
      .add_opener()
      .add_notifications()
      .add_updater(update::make_updater)
      .add_dialogs()
      .add_clipboard()
      .add_window_state({platform::STATE_ALL, {}, false, ".window-state.json"})
      .setup(setup_app)
      .on_window_event(shell::handle_window_event)
      .on_quit_request([](platform::App& app) { shell::quit_through_page(app); });

  auto context = build_context_on_thread();

  auto app = std::move(builder).build(std::move(context));
  if (!app) platform::fatal("error while building the Kivo application: " + app.error());
  (*app)->run(shell::handle_run_event);
  // The native event loop ends the process itself.
  std::exit(0);
}

}  // namespace kivo

namespace {

template <std::size_t N>
struct ModuleVersion {
  char text[N];
};

constexpr auto module_version() {
  constexpr std::string_view tag = kivo::platform::SHELL_MODULE_VERSION_TAG;
  constexpr std::string_view version = kivo::manifest::VERSION;
  ModuleVersion<tag.size() + version.size() + 1> out{};
  for (std::size_t i = 0; i < tag.size(); ++i) out.text[i] = tag[i];
  for (std::size_t i = 0; i < version.size(); ++i) out.text[tag.size() + i] = version[i];
  return out;
}

}  // namespace

// The module's version, which the executable reads from the file before it loads it.
[[gnu::used, gnu::section(".kivo_version")]] constexpr auto KIVO_SHELL_VERSION = module_version();

// The shell module's entry (SHELL_MODULE_ENTRY), called by the executable once no running Kivo took
// this start.
extern "C" [[noreturn]] void kivo_shell_main(int argc, char** argv) {
  kivo::platform::set_command_line(argc, argv);
  kivo::run();
}
