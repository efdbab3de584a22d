#include "shell/pending_adds.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/app.h"
#include "platform/files.h"
#include "platform/common/base64.h"
#include "platform/common/text.h"
#include "shell/add_arguments.h"
#include "shell/app_state.h"
#include "shell/main_page.h"
#include "shell/reply_script.h"
#include "shell/tray.h"

namespace kivo::shell {

namespace {

std::optional<std::string> read_file_bytes(const std::string& path) {
  auto bytes = platform::read_regular_file(path, PENDING_ADD_FILE_LIMIT);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::string file_name_of(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? "file.torrent" : platform::lossy_utf8(name);
}

}  // namespace

std::optional<nlohmann::json> pending_add_for_argument(const std::string& arg) {
  if (is_link_argument(arg)) return nlohmann::json{{"kind", "url"}, {"url", arg}};
  if (!is_torrent_file_argument(arg)) return std::nullopt;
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
  return first ? "window.__KIVO_ADD_PARTS__=[" + literal + "];" : "window.__KIVO_ADD_PARTS__.push(" + literal + ");";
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
    nlohmann::json record = item;
    record.erase("dataBase64");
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

std::vector<std::string> restart_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!is_link_argument(args[i]) && !is_torrent_file_argument(args[i])) kept.push_back(args[i]);
  }
  return kept;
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
  std::move(records.begin(), records.end(), std::back_inserter(state->items));
}

void kept_records_delivered(PendingAdds& state) {
  if (state.kept_file.empty()) return;
  std::error_code ec;
  std::filesystem::remove(state.kept_file, ec);
  state.kept_file.clear();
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
  std::move(records.begin(), records.end(), std::back_inserter(state.items));
}

namespace {

// A push of records with large files under way: the parts of the records in PendingAdds::pushing.
struct PushJob {
  std::vector<PartRef> parts;
  std::size_t next = 0;
  unsigned page = 0;  // PendingAdds::page_gone when it began
};

// Hands `taken` to the page in the script that pushes them after `parts` parts; with the state's lock
// held, so a record is either queued or in the page, never both. When the script does not run there
// (the page's process ended first) the records are queued again, and so are large files whose parts
// did not all reach that page. False when the page could not be handed the script at all.
bool hand_records(platform::App& app, const std::shared_ptr<PendingAdds>& state,
                  std::shared_ptr<std::vector<nlohmann::json>> taken, std::size_t parts) {
  const auto queue_again = [&] {
    state->items.insert(state->items.begin(), std::make_move_iterator(taken->begin()), std::make_move_iterator(taken->end()));
    return false;
  };
  auto main = app.find_window(MAIN_WINDOW_LABEL);
  if (!main) return queue_again();
  std::weak_ptr<PendingAdds> weak = state;
  const bool in_parts = parts > 0;
  const auto handed = main->eval_checked(records_script(*taken, parts), [weak, taken, in_parts](std::optional<std::string> value) {
    const auto again = weak.lock();
    if (!again) return;
    // It ran, and the page it ran in had every part.
    if (value && !(in_parts && *value == "false")) {
      std::lock_guard relock(again->mutex);
      return kept_records_delivered(*again);
    }
    std::vector<nlohmann::json> back;
    for (const auto& record : *taken)
      if (!value || large_data(record) != nullptr) back.push_back(record);
    std::lock_guard relock(again->mutex);
    again->items.insert(again->items.begin(), back.begin(), back.end());
  });
  if (!handed) return queue_again();
  if (const auto page = app.try_state<EnginePageState>()) page->page_got_adds = true;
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
// stay there, kept for the next start, since the page may have been asked for its records already.
void push_turn(platform::App& app, const std::shared_ptr<PendingAdds>& state, const std::shared_ptr<PushJob>& job) {
  const bool closing = app.handover_refusal() == platform::HandoverRefusal::Closing;
  bool flush_again = false;
  {
    std::lock_guard lock(state->mutex);
    const bool page_left = !state->ui_ready || state->page_gone != job->page;
    if (!closing && !page_left && job->next < job->parts.size()) {
      if (reply_to_main(app, part_script(state->pushing, job->parts[job->next], job->next == 0))) {
        ++job->next;
        if (app.run_on_main_thread([&app, state, job] { push_turn(app, state, job); })) return;
      }
      // The page took no more, or the loop has ended: the records wait in the queue.
      return queue_pushing_again(*state);
    }
    if (!closing && !page_left) {
      auto taken = std::make_shared<std::vector<nlohmann::json>>(std::exchange(state->pushing, {}));
      // What came while the parts went.
      flush_again = hand_records(app, state, std::move(taken), job->parts.size()) && !state->items.empty();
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
      auto taken = std::make_shared<std::vector<nlohmann::json>>(std::exchange(state->items, {}));
      (void)hand_records(app, state, std::move(taken), 0);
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
  }
}

void handle_second_instance(platform::App& app, const std::vector<std::string>& args, const std::string& cwd) {
  // Reading a large file takes a while: the second start is answered first, and its arguments are read
  // at the next turn of the loop, or kept unread for the next start if Kivo ends before. A relative
  // path names a file in the second start's folder, not in this one's.
  if (const auto state = app.try_state<PendingAdds>(); state && args.size() > 1) {
    std::lock_guard lock(state->mutex);
    for (auto a = args.begin() + 1; a != args.end(); ++a) state->unread.push_back(argument_in_folder(*a, cwd));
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
