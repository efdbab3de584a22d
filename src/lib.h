#pragma once
#include <atomic>
#include <cstddef>

#include "platform/app.h"

namespace kivo {

// Application-wide flag, true at every start: closing the main window hides it to the tray.
struct CloseToTray {
  std::atomic<bool> value{true};
};

// Stack of the one-shot thread that builds the application context.
inline constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;

// Assembles the application shell and runs its event loop; never returns.
[[noreturn]] void run();

}  // namespace kivo
