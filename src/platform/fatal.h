#pragma once
// The end of a process that cannot go on.
#include <string_view>

namespace kivo::platform {

// Ends the process at once, without unwinding: the message on the standard error, exit code 101.
[[noreturn]] void fatal(std::string_view message);

}  // namespace kivo::platform
