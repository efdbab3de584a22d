#pragma once
#include <cstddef>

namespace kivo {

// Stack of the one-shot thread that builds the application context.
inline constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;

// Assembles the application shell and runs its event loop; never returns.
[[noreturn]] void run();

}  // namespace kivo
