#pragma once
// The two pages window "main" shows besides the engine's web interface: the splash page while the
// engine starts, the failure page when it never opens its port or ends. Both are Korean only.
#include <string>
#include <string_view>

namespace kivo::shell {

extern const std::string_view SPLASH_PAGE;
extern const std::string_view ENGINE_FAILURE_PAGE;

// What made the engine fail, as far as Kivo can tell.
enum class EngineFailureCause {
  Unknown,
  NoSpace,       // its profile folder's disk is full
  NoPermission,  // its profile folder cannot be written
  PageCrashed,   // the window's page stopped again and again
};

// ENGINE_FAILURE_PAGE, with one more line that names the cause when it is known (with `folder`, where
// it was found).
std::string engine_failure_page(EngineFailureCause cause, std::string_view folder = {});

}  // namespace kivo::shell
