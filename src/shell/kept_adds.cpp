#include "shell/kept_adds.h"

#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app_config.h"
#include "platform/common/text.h"
#include "platform/files.h"
#include "platform/log.h"
#include "shell/main_page.h"
#include "shell/pending_adds.h"

namespace kivo::shell {
namespace {

bool is_text(const nlohmann::json& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->is_string();
}

// A record as queue_pending_adds makes them.
bool is_record(const nlohmann::json& r) {
  if (!r.is_object() || !is_text(r, "kind")) return false;
  const auto& kind = r["kind"].get_ref<const std::string&>();
  if (kind == "url") return is_text(r, "url");
  return kind == "file" && is_text(r, "name") && is_text(r, "dataBase64");
}

// The records of a kept-adds file; a file that holds none that can be used goes.
std::vector<nlohmann::json> read_kept_records(const std::filesystem::path& file) {
  std::vector<nlohmann::json> records;
  // Only a file of the user's own that no other account could have written: never a planted one.
  const auto read = platform::read_own_file_if_present(file, KEPT_ADDS_LIMIT);
  if (read && !*read) return records;
  std::error_code ec;
  if (!read) {
    std::filesystem::remove(file, ec);
    log::warn("torrents kept by the last run are lost: " + read.error());
    return records;
  }
  auto list = engine::parse_json_strict(**read);
  if (list.is_array()) {
    for (auto& r : list)
      if (is_record(r)) records.push_back(std::move(r));
  }
  if (records.size() != (list.is_array() ? list.size() : 1))
    log::warn("some torrents kept by the last run could not be read in " + platform::lossy_utf8(file.string()));
  if (records.empty()) std::filesystem::remove(file, ec);
  return records;
}

// Main thread: the records read from the kept-adds file join the queue, ahead of those that came
// meanwhile. Nothing when Kivo has kept them again already.
void take_kept_records(PendingAdds& state, std::vector<nlohmann::json> records) {
  std::lock_guard lock(state.mutex);
  if (!state.kept_reading) return;
  state.kept_reading = false;
  if (records.empty()) {
    state.kept_file.clear();
    return;
  }
  auto later = std::exchange(state.items, {});
  append_pending_adds(state, std::move(records));
  // The file stays until the page has acknowledged every record, so a start that ends before (a
  // crash) leaves them to the next.
  for (const auto& record : state.items) state.kept_ids.insert(pending_add_id(record));
  log::info(std::to_string(state.items.size()) + " torrents kept by the last run are added");
  state.items.insert(state.items.end(), std::make_move_iterator(later.begin()), std::make_move_iterator(later.end()));
}

}  // namespace

void keep_pending_adds(platform::App& app, const std::filesystem::path& data_root) {
  const auto state = app.try_state<PendingAdds>();
  if (!state) return;
  // Records the page has not acknowledged, second starts answered and not read yet, and a large file
  // on its way to the page, count too; so do those of the last run's file when it is still being read.
  read_unread_adds(*state);
  std::vector<nlohmann::json> left;
  std::filesystem::path unread_kept;
  {
    std::lock_guard lock(state->mutex);
    if (std::exchange(state->kept_reading, false)) unread_kept = state->kept_file;
  }
  if (!unread_kept.empty()) left = read_kept_records(unread_kept);
  {
    std::lock_guard lock(state->mutex);
    left.insert(left.end(), state->sent.begin(), state->sent.end());
    left.insert(left.end(), state->pushing.begin(), state->pushing.end());
    left.insert(left.end(), state->items.begin(), state->items.end());
  }
  if (left.empty()) return;
  const std::string text = nlohmann::json(left).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (auto written = platform::write_private_file(data_root, KEPT_ADDS_FILE, text); !written) {
    log::error(std::to_string(left.size()) + " torrents handed to Kivo were not added and cannot be kept: " + written.error());
    return;
  }
  log::warn(std::to_string(left.size()) + " torrents handed to Kivo were not added; the next start adds them");
}

void queue_kept_pending_adds(platform::App& app, const std::filesystem::path& data_root) {
  const auto file = data_root / std::string(KEPT_ADDS_FILE);
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) return;
  const auto state = app.try_state<PendingAdds>();
  if (!state) {
    std::filesystem::remove(file, ec);
    return;
  }
  {
    std::lock_guard lock(state->mutex);
    state->kept_reading = true;
    state->kept_file = file;
  }
  // A large file takes a while to read: the window is served meanwhile, and the records join the
  // queue once read.
  app.spawn_async_task([&app, state, file] {
    auto records = read_kept_records(file);
    (void)app.run_on_main_thread([&app, state, records = std::move(records)]() mutable {
      take_kept_records(*state, std::move(records));
      flush_pending_adds(app);
    });
  });
}

}  // namespace kivo::shell
