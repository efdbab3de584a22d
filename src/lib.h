#pragma once

namespace kivo {

// Assembles the application shell and runs its event loop; never returns.
[[noreturn]] void run();

}  // namespace kivo
