#pragma once
// Torrents handed to Kivo on its command line or by a later start: each usable argument becomes a
// record, kept (add_store.h) and queued here until the engine page has loaded, then pushed into the
// page's `__KIVO_ADDS__` array, which the page drains and adds; the page acknowledges each record by
// its id once the engine has it, and only then is it gone.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "arguments/add_arguments.h"
#include "platform/app.h"
#include "platform/single_instance.h"
#include "shell/add_ids.h"
#include "shell/add_push_scripts.h"
#include "shell/add_records.h"
#include "shell/add_store.h"

namespace kivo::shell {

// Where each record waits in this run. Every record stays until the page acknowledges it by its id:
// one the page did not acknowledge is handed again to the next page.
struct AddQueue {
  std::vector<nlohmann::json> items;    // not handed to the page yet
  std::vector<nlohmann::json> pushing;  // a large file's record being handed over one part per turn
  std::vector<nlohmann::json> sent;     // handed to the page shown now, not acknowledged yet
  bool ui_ready = false;                // an engine page is up (or the records were taken by command)
  unsigned page_gone = 0;               // the pages that went away: a push that outlived its page starts again
};

// Managed state. The queue is guarded by `mutex`; the id source and the store guard themselves.
struct PendingAdds {
  std::mutex mutex;
  AddQueue queue;
  std::shared_ptr<AddIds> ids = std::make_shared<AddIds>();
  std::shared_ptr<AddStore> store;  // none: the records live in this run alone
};

// A PendingAdds whose records are kept in the store of `data_root`.
std::shared_ptr<PendingAdds> pending_adds_kept_in(const std::filesystem::path& data_root);

// Appends the records to the queue, each without a usable id given a new one. With the state's lock held.
void append_pending_adds(PendingAdds& state, std::vector<nlohmann::json> records);
// The page has these records (the engine answered their add, or the user closed their add dialog):
// they are dropped wherever they wait, never handed to a page again, and removed from the store.
void acknowledge_pending_adds(platform::App& app, PendingAdds& state, const std::vector<std::string>& ids);
// The records left the shell (taken by command): removed from the store.
void forget_pending_adds(platform::App& app, PendingAdds& state, const std::vector<nlohmann::json>& records);

// Appends the records of `args` (the program path first) to the queue and keeps them; does not flush.
void queue_pending_adds(platform::App& app, const std::vector<std::string>& args);
// Queues the records earlier runs kept, ahead of the others, once the store has read them on the
// async runtime, and flushes them.
void queue_kept_pending_adds(platform::App& app);

// Hands every queued record to window `main` once the page is ready; when the script does not run
// there (the page's process ended first) they are queued again. A large file's parts go one per turn
// of the event loop, so that second starts and the window are served between them; the records reach
// the page after the last part. A flush while parts are on their way hands the records without a large
// file at once, beside them; those with one wait for the push to end.
void flush_pending_adds(platform::App& app);

// The engine's page went away (another load began, its process ended, the failure page shows):
// records wait in the queue until an engine page has loaded again, those it had not acknowledged
// first.
void mark_page_gone(platform::App& app);

// The second-instance hook: a later start's arguments (relative paths taken in its folder `cwd`) are
// read into records on the async runtime and kept; then the start is answered and, on the main
// thread, the records are queued and flushed and window `main` is brought to the front.
void handle_second_instance(platform::App& app, const std::vector<std::string>& args, const std::string& cwd,
                            platform::HandoverReply reply);

}  // namespace kivo::shell
