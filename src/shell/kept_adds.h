#pragma once
// Records the page has not acknowledged when Kivo ends (none was up, the engine had gone or did not
// answer, an add dialog was still open) although their second starts were told they were taken: they
// are kept in the data root for the next start, which queues them before its own.
#include <cstddef>
#include <filesystem>
#include <string_view>

#include "platform/app.h"

namespace kivo::shell {

inline constexpr std::string_view KEPT_ADDS_FILE = ".kivo-pending-adds.json";
// A larger file is no list of adds.
inline constexpr std::size_t KEPT_ADDS_LIMIT = 256u << 20;

// Writes the records left in PendingAdds to KEPT_ADDS_FILE in `data_root` (the user's alone);
// nothing when none is left.
void keep_pending_adds(platform::App& app, const std::filesystem::path& data_root);
// Queues the records kept there by the last run, with their ids, ahead of the others; the file is read
// on the async runtime and its records join the queue (and are flushed) on the main thread. The file
// goes once the page has acknowledged them all, so a start that ends before leaves them to the next; a
// file without records goes at once.
void queue_kept_pending_adds(platform::App& app, const std::filesystem::path& data_root);

}  // namespace kivo::shell
