#pragma once
// The update of a portable copy. Kivo downloads the archive of the offered version and its
// signature into a private folder, verifies and unpacks it there, writes the update script beside
// it, starts the script in its own session and exits; the script copies the new files once Kivo and
// its engine have ended and starts Kivo again. Failures before the hand-over are posted to the page.
#include <string>

#include "platform/app.h"

namespace kivo::update {

// True once the script runs and the exit was requested; false after a failure, which was posted.
bool start_portable_update(platform::App& app, platform::Updater& updater, const std::string& version);

}  // namespace kivo::update
