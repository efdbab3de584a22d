#pragma once
// Records still queued when Kivo ends were never handed to a page (none was up, or the engine had
// gone) although their second starts were told they were taken: they are kept in the data root for
// the next start, which queues them before its own.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/app.h"

namespace kivo::shell {

inline constexpr std::string_view KEPT_ADDS_FILE = ".kivo-pending-adds.json";
// A larger file is no list of adds.
inline constexpr std::size_t KEPT_ADDS_LIMIT = 256u << 20;

// Writes the records left in PendingAdds to KEPT_ADDS_FILE in `data_root` (the user's alone);
// nothing when none is left.
void keep_pending_adds(platform::App& app, const std::filesystem::path& data_root);
// Queues the records kept there by the last run. The file goes once they have reached a page
// (kept_records_delivered), so a start that ends before leaves them to the next; a file without
// records goes at once.
void queue_kept_pending_adds(platform::App& app, const std::filesystem::path& data_root);

// The page's records not taken from `__KIVO_ADDS__` yet, taken out of it: the script's value.
inline constexpr std::string_view TAKE_BACK_SCRIPT =
    "(Array.isArray(window.__KIVO_ADDS__)?window.__KIVO_ADDS__:[]).splice(0)";
// Before Kivo ends: takes back from window "main" the records its page has not added (a page that has
// not signed in yet never does) and queues them again, ahead of any others; then `then`, on the main
// thread, once, also when the page gives no answer within `limit`.
void take_back_pending_adds(platform::App& app, std::chrono::milliseconds limit, std::function<void()> then);

}  // namespace kivo::shell
