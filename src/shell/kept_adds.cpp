#include "shell/kept_adds.h"

#include <atomic>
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

// A large file reaches the page with its base64 text in parts: taken back, it is one text again.
void joined_parts(nlohmann::json& r) {
  if (!r.is_object() || r.contains("dataBase64")) return;
  const auto parts = r.find("dataBase64Parts");
  if (parts == r.end() || !parts->is_array()) return;
  std::string data;
  for (const auto& p : *parts) {
    if (!p.is_string()) return;
    data += p.get_ref<const std::string&>();
  }
  r.erase("dataBase64Parts");
  r["dataBase64"] = std::move(data);
}

}  // namespace

void keep_pending_adds(platform::App& app, const std::filesystem::path& data_root) {
  const auto state = app.try_state<PendingAdds>();
  if (!state) return;
  // Second starts answered and not read yet, and a large file on its way to the page, count too.
  read_unread_adds(*state);
  std::vector<nlohmann::json> left;
  {
    std::lock_guard lock(state->mutex);
    left = state->pushing;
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
  // Only a file of the user's own that no other account could have written: never a planted one.
  const auto read = platform::read_own_file_if_present(file, KEPT_ADDS_LIMIT);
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
  state->items.insert(state->items.end(), records.begin(), records.end());
  // The file stays until the records have reached a page, so a start that ends before (a crash)
  // leaves them to the next.
  state->kept_file = file;
  log::info(std::to_string(records.size()) + " torrents kept by the last run are added");
}

void take_back_pending_adds(platform::App& app, std::chrono::milliseconds limit, std::function<void()> then) {
  auto once = std::make_shared<std::function<void()>>(std::move(then));
  auto done = std::make_shared<std::atomic<bool>>(false);
  const auto finish = [once, done] {
    if (!done->exchange(true) && *once) (*once)();
  };
  auto main = app.find_window(MAIN_WINDOW_LABEL);
  const auto state = app.try_state<PendingAdds>();
  if (!main || !state) return finish();
  const auto asked = main->eval_checked(std::string(TAKE_BACK_SCRIPT), [state, finish](std::optional<std::string> value) {
    auto list = value ? engine::parse_json_strict(*value) : nlohmann::json();
    std::vector<nlohmann::json> records;
    if (list.is_array()) {
      for (auto& r : list) {
        joined_parts(r);
        if (is_record(r)) records.push_back(std::move(r));
      }
    }
    if (!records.empty()) {
      std::lock_guard lock(state->mutex);
      state->items.insert(state->items.begin(), records.begin(), records.end());
    }
    finish();
  });
  if (!asked || !app.run_on_main_thread_after(limit, finish)) finish();
}

}  // namespace kivo::shell
