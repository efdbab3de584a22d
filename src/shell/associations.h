#pragma once
// Kivo as the current user's program for ".torrent" files and "magnet:" links.
#include "platform/app.h"
#include "platform/associations.h"

namespace kivo::shell {

inline constexpr const char* TORRENT_PROG_ID = "Kivo.Torrent";
inline constexpr const char* TORRENT_PROG_NAME = "Kivo Torrent";

// What the associations say, for the executable that runs now.
platform::DefaultHandler kivo_default_handler(const platform::App& app, std::string exe_text);

// Writes the associations with the running executable's path; the first failure stops the writes
// and is returned (what was written stays).
Result<void> register_default_handler(platform::App& app);

// What every caller does: the deep-link service registers "magnet" (its result is not used), then
// register_default_handler.
Result<void> register_associations(platform::App& app);

}  // namespace kivo::shell
