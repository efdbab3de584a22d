#pragma once
// Torrents handed to Kivo on its command line or by a later start: each usable argument becomes a
// record, kept here until the engine page has loaded and then pushed into the page's
// `__KIVO_ADDS__` array, which the page drains and adds.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "arguments/add_arguments.h"

namespace kivo::platform {
class App;
}

namespace kivo::shell {

// Managed state. `items` are records not yet handed to the page; `unread` the arguments of later
// starts, answered already and read into records at the next turn of the event loop; `pushing` the
// records whose large files are being handed to the page one part per turn (a push is under way while
// it holds any), which count as queued until their push is handed over; `sent` the records the page
// shown now was handed and has not acknowledged yet (the engine has not answered their add, or their
// add dialog is still open). Every record stays until the page acknowledges it by its "id": one the
// page did not acknowledge is handed again to the next page, and kept for the next start when Kivo
// ends. `ui_ready` is true while an engine page is up (or once the records were taken by command);
// `page_gone` counts the pages that went away, so a push that outlived its page starts again in the
// next.
struct PendingAdds {
  std::mutex mutex;
  std::vector<nlohmann::json> items;
  std::vector<std::string> unread;
  std::vector<nlohmann::json> pushing;
  std::vector<nlohmann::json> sent;
  bool ui_ready = false;
  unsigned page_gone = 0;
  // The file of adds kept by the last run, and the ids of its records not acknowledged yet: a start
  // that ends before they are (a crash) leaves the file for the next.
  std::filesystem::path kept_file;
  std::set<std::string> kept_ids;
  bool kept_reading = false;  // the file is being read, its records are not queued yet
  // This run's ids: the prefix, drawn once, and the count of ids made.
  std::string id_prefix;
  std::uint64_t ids_made = 0;
};

// The record's id, or the empty text when it has none that may be used.
std::string pending_add_id(const nlohmann::json& record);
// Appends the records to `items`, each without a usable id given a new one. With the state's lock held.
void append_pending_adds(PendingAdds& state, std::vector<nlohmann::json> records);
// The page has these records (the engine answered their add, or the user closed their add dialog):
// they are dropped wherever they wait, and never handed to a page again.
void acknowledge_pending_adds(PendingAdds& state, const std::vector<std::string>& ids);
// The ids of an acknowledgement's payload: the clock, a colon, the ids apart by commas.
std::vector<std::string> acknowledged_ids(std::string_view payload);
// The records with these ids left the shell (taken by command): a kept-adds file whose records have
// all left goes. With the state's lock held.
void forget_kept_records(PendingAdds& state, const std::vector<nlohmann::json>& records);

// The record for one argument: {"kind":"url","url":…} for a magnet:, http:// or https:// link,
// {"dataBase64":…,"kind":"file","name":…} for a readable regular file ending in ".torrent" (any case,
// links followed, at most arguments::PENDING_ADD_FILE_LIMIT bytes; a FIFO or device is never waited on),
// none for anything else.
std::optional<nlohmann::json> pending_add_for_argument(const std::string& arg);

// The records for every argument after the first (the program path), in order.
std::vector<nlohmann::json> pending_adds_from_arguments(const std::vector<std::string>& args);

// A file's base64 text longer than this reaches the page in parts of this size.
inline constexpr std::size_t PUSH_PART_BYTES = 1u << 20;

// The scripts that append the records to the page's `__KIVO_ADDS__`, to be evaluated in order. Small
// records go in one script; a large file's base64 text travels in parts of PUSH_PART_BYTES, one script
// each, so that no script keeps the shell or the page busy for long, and its record reaches the page
// with the list of parts as `dataBase64Parts` in place of `dataBase64` (joined, the text would hold the
// page up again). Files whose parts did not all reach the page that runs the last script (it was
// reloaded meanwhile) are left out; the last script's value is then false.
std::vector<std::string> pending_adds_push_scripts(const std::vector<nlohmann::json>& items);

// Appends the records of `args` to the managed PendingAdds; does not flush.
void queue_pending_adds(platform::App& app, const std::vector<std::string>& args);

// Reads the arguments of later starts that wait in `unread` into records at the end of `items`.
void read_unread_adds(PendingAdds& state);

// Hands every queued record to window `main` once the page is ready; when the script does not run
// there (the page's process ended first) they are queued again. A large file's parts go one per turn
// of the event loop, so that second starts and the window are served between them; the records reach
// the page after the last part. A flush while parts are on their way waits for them.
void flush_pending_adds(platform::App& app);

// The engine's page went away (another load began, its process ended, the failure page shows):
// records wait in the queue until an engine page has loaded again, those it had not acknowledged
// first.
void mark_page_gone(platform::App& app);

// The second-instance hook: queues a later start's arguments unread (relative paths taken in its
// folder `cwd`), then, once the hook has returned (and the second start has its answer), reads and
// flushes them and brings window `main` to the front.
void handle_second_instance(platform::App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace kivo::shell
