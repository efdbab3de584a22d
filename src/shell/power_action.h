#pragma once
// What the page may ask of the computer once all downloads are complete.
#include <string_view>

#include "platform/app.h"

namespace kivo::shell {

inline constexpr const char* SHUTDOWN_MESSAGE = "Kivo: downloads complete";
inline constexpr int SHUTDOWN_DELAY_SECONDS = 30;

// "shutdown": power off in 30 s with the message; "sleep": suspend; "quit": the orderly exit with
// code 0. Any other text (compared exactly) does nothing. Nothing is reported.
void power_action(platform::App& app, std::string_view action);

}  // namespace kivo::shell
