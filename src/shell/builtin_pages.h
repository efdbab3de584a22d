#pragma once
// The two pages window "main" shows before the engine's web interface: the splash page while the
// engine starts, the failure page when its port never opens. Both are Korean only.
#include <string_view>

namespace kivo::shell {

extern const std::string_view SPLASH_PAGE;
extern const std::string_view ENGINE_FAILURE_PAGE;

}  // namespace kivo::shell
