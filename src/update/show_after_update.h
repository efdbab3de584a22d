#pragma once
// The show-after-update marker: a file in the default data root whose presence makes the next start
// show the main window. Only its existence counts.
#include <string_view>

#include "platform/app.h"

namespace kivo::update {

inline constexpr std::string_view SHOW_AFTER_UPDATE_MARKER = ".kivo-show-after-update";

// Writes the marker ("1"); every failure is ignored.
void mark_show_after_update(platform::App& app);
// Removes the marker; true when it was there.
bool take_show_after_update(platform::App& app);

}  // namespace kivo::update
