#include "shell/pending_adds.h"

#include <iterator>
#include <set>
#include <utility>

#include "arguments/add_arguments.h"
#include "platform/log.h"
#include "shell/main_page.h"
#include "shell/tray.h"

namespace kivo::shell {

namespace {

// Moves the records with one of `ids` out of `from`, in their order there.
std::vector<nlohmann::json> take_by_id(std::vector<nlohmann::json>& from, const std::set<std::string>& ids) {
  std::vector<nlohmann::json> taken;
  std::vector<nlohmann::json> left;
  for (auto& record : from) (ids.contains(pending_add_id(record)) ? taken : left).push_back(std::move(record));
  from = std::move(left);
  return taken;
}

void put_first(std::vector<nlohmann::json>& into, std::vector<nlohmann::json> records) {
  into.insert(into.begin(), std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
}

void forget_ids(platform::App& app, PendingAdds& state, std::vector<std::string> ids) {
  if (!state.store || ids.empty()) return;
  AddStoreJob job;
  job.forget = std::move(ids);
  state.store->post(app, std::move(job));
}

}  // namespace

std::shared_ptr<PendingAdds> pending_adds_kept_in(const std::filesystem::path& data_root) {
  auto state = std::make_shared<PendingAdds>();
  state->store = std::make_shared<AddStore>(data_root, state->ids);
  return state;
}

void append_pending_adds(PendingAdds& state, std::vector<nlohmann::json> records) {
  for (auto& record : records) {
    state.ids->give(record);
    state.queue.items.push_back(std::move(record));
  }
}

void acknowledge_pending_adds(platform::App& app, PendingAdds& state, const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  const std::set<std::string> done(ids.begin(), ids.end());
  {
    std::lock_guard lock(state.mutex);
    (void)take_by_id(state.queue.sent, done);
    (void)take_by_id(state.queue.items, done);
  }
  forget_ids(app, state, ids);
}

void forget_pending_adds(platform::App& app, PendingAdds& state, const std::vector<nlohmann::json>& records) {
  std::vector<std::string> ids;
  for (const auto& record : records) ids.push_back(pending_add_id(record));
  forget_ids(app, state, std::move(ids));
}

void queue_pending_adds(platform::App& app, const std::vector<std::string>& args) {
  std::vector<nlohmann::json> records = pending_adds_from_arguments(args);
  if (records.empty()) return;
  auto state = app.try_state<PendingAdds>();
  if (!state) return;
  std::vector<nlohmann::json> kept;
  {
    std::lock_guard lock(state->mutex);
    const std::size_t from = state->queue.items.size();
    append_pending_adds(*state, std::move(records));
    kept.assign(state->queue.items.begin() + static_cast<std::ptrdiff_t>(from), state->queue.items.end());
  }
  if (!state->store) return;
  AddStoreJob job;
  job.keep = std::move(kept);
  state->store->post(app, std::move(job));
}

void queue_kept_pending_adds(platform::App& app) {
  const auto state = app.try_state<PendingAdds>();
  if (!state || !state->store) return;
  // A large store takes a while to read: the window is served meanwhile, and the records join the
  // queue once read.
  AddStoreJob job;
  job.load = true;
  job.done = [&app, state](std::vector<nlohmann::json> loaded, std::vector<nlohmann::json>) {
    if (loaded.empty()) return;
    (void)app.run_on_main_thread([&app, state, loaded = std::move(loaded)]() mutable {
      {
        std::lock_guard lock(state->mutex);
        put_first(state->queue.items, std::move(loaded));
      }
      flush_pending_adds(app);
    });
  };
  state->store->post(app, std::move(job));
}

namespace {

// A push of records with large files under way: the parts of the records in AddQueue::pushing.
struct PushJob {
  std::vector<PushPart> parts;
  std::size_t next = 0;
  unsigned page = 0;  // AddQueue::page_gone when it began
};

// Hands `taken` to the page in the script that pushes them after `parts` parts; with the state's lock
// held. They wait in `sent` until the page acknowledges them. When the script does not run there (the
// page's process ended first) the records are queued again, and so are large files whose parts did not
// all reach that page. False when the page could not be handed the script at all.
bool hand_records(platform::App& app, const std::shared_ptr<PendingAdds>& state, std::vector<nlohmann::json> taken,
                  std::size_t parts) {
  const auto queue_again = [&] {
    put_first(state->queue.items, std::move(taken));
    return false;
  };
  auto main = app.find_window(MAIN_WINDOW_LABEL);
  if (!main) return queue_again();
  // The ids of the records, and of those among them whose file travelled in parts.
  std::set<std::string> ids;
  std::set<std::string> in_parts;
  for (const auto& record : taken) {
    ids.insert(pending_add_id(record));
    if (parts > 0 && travels_in_parts(record)) in_parts.insert(pending_add_id(record));
  }
  std::weak_ptr<PendingAdds> weak = state;
  const auto handed = main->eval_checked(
      push_records_script(taken, parts),
      [weak, ids = std::move(ids), in_parts = std::move(in_parts)](std::optional<std::string> value) {
        const auto again = weak.lock();
        if (!again) return;
        // It ran, and the page it ran in had every part.
        if (value && !(*value == "false" && !in_parts.empty())) return;
        std::lock_guard relock(again->mutex);
        // Those the page did not get and has not acknowledged meanwhile (they may have gone back to the
        // queue with their page already).
        put_first(again->queue.items, take_by_id(again->queue.sent, value ? in_parts : ids));
      });
  if (!handed) return queue_again();
  state->queue.sent.insert(state->queue.sent.end(), std::make_move_iterator(taken.begin()),
                           std::make_move_iterator(taken.end()));
  return true;
}

// The records of a push that did not end go back to the front of the queue. With the lock held.
void queue_pushing_again(AddQueue& queue) { put_first(queue.items, std::exchange(queue.pushing, {})); }

// One turn of a push in parts: the next part, or after the last the records. When the page went away
// meanwhile the records go back to the queue, for the page that comes next; once Kivo is closing they
// stay there (and in the store, for the next start).
void push_turn(platform::App& app, const std::shared_ptr<PendingAdds>& state, const std::shared_ptr<PushJob>& job) {
  const bool closing = app.handover_refusal() == platform::HandoverRefusal::Closing;
  bool flush_again = false;
  {
    std::lock_guard lock(state->mutex);
    auto& queue = state->queue;
    const bool page_left = !queue.ui_ready || queue.page_gone != job->page;
    if (!closing && !page_left && job->next < job->parts.size()) {
      // The next part goes once the page has run this one, at a later turn of the loop: one part at a
      // time waits in the window, so that the window's other work and scripts are never queued behind
      // the whole file.
      auto main = app.find_window(MAIN_WINDOW_LABEL);
      std::weak_ptr<PendingAdds> weak = state;
      const auto sent =
          main && main->eval_checked(push_part_script(queue.pushing, job->parts[job->next], job->next == 0),
                                     [&app, weak, job](std::optional<std::string>) {
                                       const auto again = weak.lock();
                                       if (!again) return;
                                       if (app.run_on_main_thread([&app, again, job] { push_turn(app, again, job); }))
                                         return;
                                       std::lock_guard relock(again->mutex);
                                       queue_pushing_again(again->queue);
                                     });
      if (sent) {
        ++job->next;
        return;
      }
      // The page took no more: the records wait in the queue.
      return queue_pushing_again(queue);
    }
    if (!closing && !page_left) {
      // What came while the parts went.
      flush_again =
          hand_records(app, state, std::exchange(queue.pushing, {}), job->parts.size()) && !queue.items.empty();
    } else {
      queue_pushing_again(queue);
      flush_again = page_left && !closing;  // the next page may be up already
    }
  }
  if (flush_again) flush_pending_adds(app);
}

}  // namespace

void flush_pending_adds(platform::App& app) {
  auto state = app.try_state<PendingAdds>();
  if (!state) return;
  if (!app.find_window(MAIN_WINDOW_LABEL)) return;
  std::shared_ptr<PushJob> job;
  {
    std::lock_guard lock(state->mutex);
    auto& queue = state->queue;
    if (!queue.ui_ready || queue.items.empty()) return;
    if (!queue.pushing.empty()) {
      // A large file is on its way in parts: the records without one go beside it now, so that a small
      // add never waits for a large one; the others wait for the push to end.
      std::vector<nlohmann::json> small;
      std::vector<nlohmann::json> large;
      for (auto& record : queue.items) (travels_in_parts(record) ? large : small).push_back(std::move(record));
      queue.items = std::move(large);
      if (!small.empty()) (void)hand_records(app, state, std::move(small), 0);
      return;
    }
    auto parts = push_parts(queue.items);
    if (parts.empty()) {
      (void)hand_records(app, state, std::exchange(queue.items, {}), 0);
      return;
    }
    queue.pushing = std::exchange(queue.items, {});
    job = std::make_shared<PushJob>(PushJob{std::move(parts), 0, queue.page_gone});
  }
  push_turn(app, state, job);
}

void mark_page_gone(platform::App& app) {
  if (const auto state = app.try_state<PendingAdds>()) {
    std::lock_guard lock(state->mutex);
    auto& queue = state->queue;
    queue.ui_ready = false;
    ++queue.page_gone;
    // What the page did not acknowledge goes to the next, ahead of what came meanwhile.
    put_first(queue.items, std::exchange(queue.sent, {}));
  }
}

namespace {

// Main thread: a second start's records, read and kept, join the queue; the start is answered.
void take_handover(platform::App& app, const std::shared_ptr<PendingAdds>& state, std::vector<nlohmann::json> records,
                   const platform::HandoverReply& reply) {
  if (state && !records.empty()) {
    std::lock_guard lock(state->mutex);
    append_pending_adds(*state, std::move(records));
  }
  if (reply) reply(platform::HandoverRefusal::None);
  flush_pending_adds(app);
  bring_main_window_to_front(app);
}

}  // namespace

void handle_second_instance(platform::App& app, const std::vector<std::string>& args, const std::string& cwd,
                            platform::HandoverReply reply) {
  // A relative path names a file in the second start's folder, not in this one's.
  std::vector<std::string> named;
  for (std::size_t i = 1; i < args.size(); ++i) named.push_back(arguments::argument_in_folder(args[i], cwd));
  const auto state = app.try_state<PendingAdds>();
  if (state && state->store) {
    // Reading a large file takes a while, and so does the disk: the window is served meanwhile, and
    // the second start is answered once its records are kept, then they join the queue on the main thread.
    AddStoreJob job;
    job.arguments = std::move(named);
    job.done = [&app, state, reply](std::vector<nlohmann::json>, std::vector<nlohmann::json> read) {
      // Kept: the second start may go now, before the window has done anything with it.
      if (reply) reply(platform::HandoverRefusal::None);
      (void)app.run_on_main_thread(
          [&app, state, read = std::move(read)]() mutable { take_handover(app, state, std::move(read), nullptr); });
    };
    state->store->post(app, std::move(job));
    return;
  }
  // Nowhere to keep them: read at the next turn of the loop, answered then.
  const bool later = static_cast<bool>(app.run_on_main_thread([&app, state, reply, named] {
    take_handover(app, state, state ? pending_adds_for_arguments(named) : std::vector<nlohmann::json>{}, reply);
  }));
  if (!later) take_handover(app, state, {}, reply);
}

}  // namespace kivo::shell
