#pragma once
// Closing window "main" and the end of the process: the engine is asked to quit, given a grace
// period, then terminated. The hooks themselves are `handle_window_event` and `handle_run_event`.
#include <chrono>

namespace kivo::shell {

inline constexpr std::chrono::milliseconds ENGINE_EXIT_GRACE{8000};
inline constexpr std::chrono::milliseconds ENGINE_EXIT_POLL{100};

}  // namespace kivo::shell
