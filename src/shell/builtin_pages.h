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

// The language of the shell's own pages for the user's locale (LC_ALL, LC_MESSAGES, LANG): "ko",
// "ja", "zh", else "en".
std::string_view page_language();

// The page shown instead of the engine's when no folder may hold Kivo's data: the folder passed over,
// why (a reason code of the data location: "writable-by-group", …) and what the user can do, in
// `language` ("en", "ko", "ja" or "zh").
std::string data_folder_refusal_page(std::string_view language, std::string_view folder, std::string_view reason);

}  // namespace kivo::shell
