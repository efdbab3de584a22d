#include "shell/kept_adds.h"

#include <memory>
#include <mutex>
#include <string>
#include <system_error>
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

}  // namespace

void keep_pending_adds(platform::App& app, const std::filesystem::path& data_root) {
  const auto state = app.try_state<PendingAdds>();
  if (!state) return;
  // Records the page has not acknowledged, second starts answered and not read yet, and a large file
  // on its way to the page, count too.
  read_unread_adds(*state);
  std::vector<nlohmann::json> left;
  {
    std::lock_guard lock(state->mutex);
    left = state->sent;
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
  const auto read = platform::read_file_if_present(file, KEPT_ADDS_LIMIT);
  if (read && !*read) return;
  std::error_code ec;
  if (!read) {
    std::filesystem::remove(file, ec);
    log::warn("torrents kept by the last run are lost: " + read.error());
    return;
  }
  const auto list = engine::parse_json_strict(**read);
  std::vector<nlohmann::json> records;
  if (list.is_array()) {
    for (const auto& r : list)
      if (is_record(r)) records.push_back(r);
  }
  if (records.size() != (list.is_array() ? list.size() : 1))
    log::warn("some torrents kept by the last run could not be read in " + platform::lossy_utf8(file.string()));
  const auto state = app.try_state<PendingAdds>();
  if (records.empty() || !state) {
    std::filesystem::remove(file, ec);
    return;
  }
  std::lock_guard lock(state->mutex);
  const std::size_t first = state->items.size();
  append_pending_adds(*state, std::move(records));
  // The file stays until the page has acknowledged every record, so a start that ends before (a
  // crash) leaves them to the next.
  state->kept_file = file;
  for (std::size_t i = first; i < state->items.size(); ++i) state->kept_ids.insert(pending_add_id(state->items[i]));
  log::info(std::to_string(state->items.size() - first) + " torrents kept by the last run are added");
}

}  // namespace kivo::shell
