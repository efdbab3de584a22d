#include "shell/pending_adds.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/app.h"
#include "platform/files.h"
#include "platform/common/base64.h"
#include "platform/common/text.h"
#include "arguments/add_arguments.h"
#include "shell/main_page.h"
#include "shell/tray.h"

namespace kivo::shell {

namespace {

std::optional<std::string> read_file_bytes(const std::string& path) {
  auto bytes = platform::read_regular_file(path, arguments::PENDING_ADD_FILE_LIMIT);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::string file_name_of(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? "file.torrent" : platform::lossy_utf8(name);
}

}  // namespace

std::optional<nlohmann::json> pending_add_for_argument(const std::string& arg) {
  if (arguments::is_link_argument(arg)) return nlohmann::json{{"kind", "url"}, {"url", arg}};
  if (!arguments::is_torrent_file_argument(arg)) return std::nullopt;
  auto bytes = read_file_bytes(arg);
  if (!bytes) return std::nullopt;
  return nlohmann::json{{"dataBase64", platform::base64_encode(*bytes)}, {"kind", "file"}, {"name", file_name_of(arg)}};
}

namespace {

// Text that is not UTF-8 (an odd argument) is replaced rather than failing the whole batch.
std::string json_text(const nlohmann::json& j) { return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// The base64 text of a file record too large for one script, or none.
const std::string* large_data(const nlohmann::json& item) {
  if (!item.is_object() || item.value("kind", "") != "file") return nullptr;
  const auto it = item.find("dataBase64");
  if (it == item.end() || !it->is_string()) return nullptr;
  const auto& data = it->get_ref<const std::string&>();
  return data.size() > PUSH_PART_BYTES ? &data : nullptr;
}

// A script literal of base64 text, which needs no escapes; anything else is quoted as JSON.
std::string part_literal(std::string_view part) {
  const bool plain = std::all_of(part.begin(), part.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '/' || c == '=';
  });
  return plain ? "\"" + std::string(part) + "\"" : json_text(std::string(part));
}

}  // namespace

namespace {

// Where each part of a push comes from: the record, and the offset in its base64 text.
struct PartRef {
  std::size_t record;
  std::size_t offset;
};

std::vector<PartRef> push_parts(const std::vector<nlohmann::json>& items) {
  std::vector<PartRef> parts;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (const std::string* data = large_data(items[i]))
      for (std::size_t at = 0; at < data->size(); at += PUSH_PART_BYTES) parts.push_back({i, at});
  }
  return parts;
}

std::string part_script(const std::vector<nlohmann::json>& items, const PartRef& part, bool first) {
  const std::string literal = part_literal(std::string_view(*large_data(items[part.record])).substr(part.offset, PUSH_PART_BYTES));
  // The first part starts the page's list afresh: parts left by an earlier page state never count.
  // Each gives back a number, not the part: the shell reads the value of every script it waits for.
  return first ? "window.__KIVO_ADD_PARTS__=[" + literal + "];0;" : "window.__KIVO_ADD_PARTS__.push(" + literal + ");";
}

// The script that appends the records, after `parts` parts of their large files.
std::string records_script(const std::vector<nlohmann::json>& items, std::size_t parts) {
  const std::string push = "(window.__KIVO_ADDS__=window.__KIVO_ADDS__||[]).push.apply(window.__KIVO_ADDS__,";
  if (parts == 0) return push + json_text(items) + ");";
  nlohmann::json records = nlohmann::json::array();
  nlohmann::json part_counts = nlohmann::json::array();  // per record: how many parts hold its data
  for (const auto& item : items) {
    const std::string* data = large_data(item);
    if (data == nullptr) {
      records.push_back(item);
      part_counts.push_back(0);
      continue;
    }
    // The record without its text, which its parts carry: never copied whole.
    nlohmann::json record = nlohmann::json::object();
    for (const auto& [key, value] : item.items())
      if (key != "dataBase64") record[key] = value;
    records.push_back(std::move(record));
    part_counts.push_back((data->size() + PUSH_PART_BYTES - 1) / PUSH_PART_BYTES);
  }
  return "(function(r,c,p){var whole=p.length===" + std::to_string(parts) +
         ",at=0;r=r.filter(function(x,i){if(!c[i])return true;if(!whole)return false;"
         "x.dataBase64Parts=p.slice(at,at+c[i]);at+=c[i];return true;});"
         "delete window.__KIVO_ADD_PARTS__;" +
         push + "r);return whole;})(" + json_text(records) + "," + part_counts.dump() + ",window.__KIVO_ADD_PARTS__||[]);";
}

}  // namespace

std::vector<std::string> pending_adds_push_scripts(const std::vector<nlohmann::json>& items) {
  const auto parts = push_parts(items);
  std::vector<std::string> scripts;
  for (std::size_t k = 0; k < parts.size(); ++k) scripts.push_back(part_script(items, parts[k], k == 0));
  scripts.push_back(records_script(items, parts.size()));
  return scripts;
}

std::vector<nlohmann::json> pending_adds_from_arguments(const std::vector<std::string>& args) {
  std::vector<nlohmann::json> records;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (auto record = pending_add_for_argument(args[i])) records.push_back(std::move(*record));
  }
  return records;
}

void queue_pending_adds(platform::App& app, const std::vector<std::string>& args) {
  std::vector<nlohmann::json> records = pending_adds_from_arguments(args);
  if (records.empty()) return;
  auto state = app.try_state<PendingAdds>();
  if (!state) return;
  std::lock_guard lock(state->mutex);
  append_pending_adds(*state, std::move(records));
}

namespace {

constexpr std::size_t kIdLimit = 64;

bool usable_id(std::string_view id) {
  return !id.empty() && id.size() <= kIdLimit &&
         std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

// Ids of this run, unlike those of any other: a random prefix and a count.
std::string new_id(PendingAdds& state) {
  if (state.id_prefix.empty()) {
    std::random_device random;
    char prefix[17];
    std::snprintf(prefix, sizeof prefix, "%08x%08x", random(), random());
    state.id_prefix = prefix;
  }
  return state.id_prefix + "-" + std::to_string(++state.ids_made);
}

// Moves the records with one of `ids` out of `from`, in their order there.
std::vector<nlohmann::json> take_by_id(std::vector<nlohmann::json>& from, const std::set<std::string>& ids) {
  std::vector<nlohmann::json> taken;
  std::vector<nlohmann::json> left;
  for (auto& record : from) (ids.contains(pending_add_id(record)) ? taken : left).push_back(std::move(record));
  from = std::move(left);
  return taken;
}

void forget_kept_ids(PendingAdds& state, const std::vector<std::string>& ids) {
  if (state.kept_file.empty()) return;
  for (const auto& id : ids) state.kept_ids.erase(id);
  if (!state.kept_ids.empty()) return;
  std::error_code ec;
  std::filesystem::remove(state.kept_file, ec);
  state.kept_file.clear();
}

}  // namespace

std::string pending_add_id(const nlohmann::json& record) {
  if (!record.is_object()) return {};
  const auto it = record.find("id");
  if (it == record.end() || !it->is_string() || !usable_id(it->get_ref<const std::string&>())) return {};
  return it->get<std::string>();
}

void append_pending_adds(PendingAdds& state, std::vector<nlohmann::json> records) {
  for (auto& record : records) {
    if (pending_add_id(record).empty()) record["id"] = new_id(state);
    state.items.push_back(std::move(record));
  }
}

void acknowledge_pending_adds(PendingAdds& state, const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  const std::set<std::string> done(ids.begin(), ids.end());
  std::lock_guard lock(state.mutex);
  (void)take_by_id(state.sent, done);
  (void)take_by_id(state.items, done);
  forget_kept_ids(state, ids);
}

std::vector<std::string> acknowledged_ids(std::string_view payload) {
  std::vector<std::string> ids;
  const auto colon = payload.find(':');
  if (colon == std::string_view::npos) return ids;
  std::string_view rest = payload.substr(colon + 1);
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view id = rest.substr(0, comma);
    if (usable_id(id)) ids.emplace_back(id);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return ids;
}

void forget_kept_records(PendingAdds& state, const std::vector<nlohmann::json>& records) {
  std::vector<std::string> ids;
  for (const auto& record : records) ids.push_back(pending_add_id(record));
  forget_kept_ids(state, ids);
}

void read_unread_adds(PendingAdds& state) {
  std::vector<std::string> args;
  {
    std::lock_guard lock(state.mutex);
    args = std::exchange(state.unread, {});
  }
  if (args.empty()) return;
  std::vector<nlohmann::json> records;
  for (const auto& arg : args)
    if (auto record = pending_add_for_argument(arg)) records.push_back(std::move(*record));
  std::lock_guard lock(state.mutex);
  append_pending_adds(state, std::move(records));
}

namespace {

// A push of records with large files under way: the parts of the records in PendingAdds::pushing.
struct PushJob {
  std::vector<PartRef> parts;
  std::size_t next = 0;
  unsigned page = 0;  // PendingAdds::page_gone when it began
};

// Hands `taken` to the page in the script that pushes them after `parts` parts; with the state's lock
// held. They wait in `sent` until the page acknowledges them. When the script does not run there (the
// page's process ended first) the records are queued again, and so are large files whose parts did not
// all reach that page. False when the page could not be handed the script at all.
bool hand_records(platform::App& app, const std::shared_ptr<PendingAdds>& state, std::vector<nlohmann::json> taken,
                  std::size_t parts) {
  const auto queue_again = [&] {
    state->items.insert(state->items.begin(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    return false;
  };
  auto main = app.find_window(MAIN_WINDOW_LABEL);
  if (!main) return queue_again();
  // The ids of the records, and of those among them whose file travelled in parts.
  std::set<std::string> ids;
  std::set<std::string> in_parts;
  for (const auto& record : taken) {
    ids.insert(pending_add_id(record));
    if (parts > 0 && large_data(record) != nullptr) in_parts.insert(pending_add_id(record));
  }
  std::weak_ptr<PendingAdds> weak = state;
  const auto handed = main->eval_checked(
      records_script(taken, parts), [weak, ids = std::move(ids), in_parts = std::move(in_parts)](std::optional<std::string> value) {
        const auto again = weak.lock();
        if (!again) return;
        // It ran, and the page it ran in had every part.
        if (value && !(*value == "false" && !in_parts.empty())) return;
        std::lock_guard relock(again->mutex);
        // Those the page did not get and has not acknowledged meanwhile (they may have gone back to the
        // queue with their page already).
        auto back = take_by_id(again->sent, value ? in_parts : ids);
        again->items.insert(again->items.begin(), std::make_move_iterator(back.begin()), std::make_move_iterator(back.end()));
      });
  if (!handed) return queue_again();
  state->sent.insert(state->sent.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
  return true;
}

// The records of a push that did not end go back to the front of the queue. With the lock held.
void queue_pushing_again(PendingAdds& state) {
  state.items.insert(state.items.begin(), std::make_move_iterator(state.pushing.begin()),
                     std::make_move_iterator(state.pushing.end()));
  state.pushing.clear();
}

// One turn of a push in parts: the next part, or after the last the records. When the page went away
// meanwhile the records go back to the queue, for the page that comes next; once Kivo is closing they
// stay there, kept for the next start.
void push_turn(platform::App& app, const std::shared_ptr<PendingAdds>& state, const std::shared_ptr<PushJob>& job) {
  const bool closing = app.handover_refusal() == platform::HandoverRefusal::Closing;
  bool flush_again = false;
  {
    std::lock_guard lock(state->mutex);
    const bool page_left = !state->ui_ready || state->page_gone != job->page;
    if (!closing && !page_left && job->next < job->parts.size()) {
      // The next part goes once the page has run this one, at a later turn of the loop: one part at a
      // time waits in the window, so that the window's other work and scripts are never queued behind
      // the whole file.
      auto main = app.find_window(MAIN_WINDOW_LABEL);
      std::weak_ptr<PendingAdds> weak = state;
      const auto sent =
          main && main->eval_checked(part_script(state->pushing, job->parts[job->next], job->next == 0),
                                     [&app, weak, job](std::optional<std::string>) {
                                       const auto again = weak.lock();
                                       if (!again) return;
                                       if (app.run_on_main_thread([&app, again, job] { push_turn(app, again, job); })) return;
                                       std::lock_guard relock(again->mutex);
                                       queue_pushing_again(*again);
                                     });
      if (sent) {
        ++job->next;
        return;
      }
      // The page took no more: the records wait in the queue.
      return queue_pushing_again(*state);
    }
    if (!closing && !page_left) {
      // What came while the parts went.
      flush_again = hand_records(app, state, std::exchange(state->pushing, {}), job->parts.size()) && !state->items.empty();
    } else {
      queue_pushing_again(*state);
      flush_again = page_left && !closing;  // the next page may be up already
    }
  }
  if (flush_again) flush_pending_adds(app);
}

}  // namespace

void flush_pending_adds(platform::App& app) {
  auto state = app.try_state<PendingAdds>();
  if (!state) return;
  read_unread_adds(*state);
  if (!app.find_window(MAIN_WINDOW_LABEL)) return;
  std::shared_ptr<PushJob> job;
  {
    std::lock_guard lock(state->mutex);
    if (!state->ui_ready || !state->pushing.empty() || state->items.empty()) return;
    auto parts = push_parts(state->items);
    if (parts.empty()) {
      (void)hand_records(app, state, std::exchange(state->items, {}), 0);
      return;
    }
    state->pushing = std::exchange(state->items, {});
    job = std::make_shared<PushJob>(PushJob{std::move(parts), 0, state->page_gone});
  }
  push_turn(app, state, job);
}

void mark_page_gone(platform::App& app) {
  if (const auto state = app.try_state<PendingAdds>()) {
    std::lock_guard lock(state->mutex);
    state->ui_ready = false;
    ++state->page_gone;
    // What the page did not acknowledge goes to the next, ahead of what came meanwhile.
    state->items.insert(state->items.begin(), std::make_move_iterator(state->sent.begin()),
                        std::make_move_iterator(state->sent.end()));
    state->sent.clear();
  }
}

void handle_second_instance(platform::App& app, const std::vector<std::string>& args, const std::string& cwd) {
  // Reading a large file takes a while: the second start is answered first, and its arguments are read
  // at the next turn of the loop, or kept unread for the next start if Kivo ends before. A relative
  // path names a file in the second start's folder, not in this one's.
  if (const auto state = app.try_state<PendingAdds>(); state && args.size() > 1) {
    std::lock_guard lock(state->mutex);
    for (auto a = args.begin() + 1; a != args.end(); ++a) state->unread.push_back(arguments::argument_in_folder(*a, cwd));
  }
  if (!app.run_on_main_thread([&app] {
        flush_pending_adds(app);
        bring_main_window_to_front(app);
      })) {
    flush_pending_adds(app);
    bring_main_window_to_front(app);
  }
}

}  // namespace kivo::shell
