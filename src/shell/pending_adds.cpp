#include "shell/pending_adds.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/app.h"
#include "platform/files.h"
#include "platform/common/base64.h"
#include "platform/common/text.h"
#include "shell/app_state.h"
#include "shell/main_page.h"
#include "shell/reply_script.h"
#include "shell/tray.h"

namespace kivo::shell {

namespace {

constexpr std::string_view kTorrentExtension = ".torrent";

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

namespace {

bool is_link_argument(std::string_view a) {
  return (a.size() >= 7 && (a.starts_with("magnet:") || a.starts_with("http://"))) ||
         (a.size() >= 8 && a.starts_with("https://"));
}

bool is_torrent_file_argument(const std::string& arg) {
  const std::string lower = platform::ascii_lowercase(arg);
  return lower.size() >= kTorrentExtension.size() && std::string_view(lower).ends_with(kTorrentExtension);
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

std::vector<std::string> pending_adds_push_scripts(const std::vector<nlohmann::json>& items) {
  std::vector<std::string> scripts;
  nlohmann::json records = nlohmann::json::array();
  nlohmann::json part_counts = nlohmann::json::array();  // per record: how many parts hold its data
  std::size_t parts = 0;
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
    std::size_t count = 0;
    for (std::size_t at = 0; at < data->size(); at += PUSH_PART_BYTES, ++count, ++parts) {
      const std::string literal = part_literal(std::string_view(*data).substr(at, PUSH_PART_BYTES));
      // The first part starts the page's list afresh: parts left by an earlier page state never count.
      scripts.push_back(parts == 0 ? "window.__KIVO_ADD_PARTS__=[" + literal + "];"
                                   : "window.__KIVO_ADD_PARTS__.push(" + literal + ");");
    }
    part_counts.push_back(count);
  }
  const std::string push = "(window.__KIVO_ADDS__=window.__KIVO_ADDS__||[]).push.apply(window.__KIVO_ADDS__,";
  if (parts == 0) {
    scripts.push_back(push + json_text(records) + ");");
    return scripts;
  }
  scripts.push_back("(function(r,c,p){var whole=p.length===" + std::to_string(parts) +
                    ",at=0;r=r.filter(function(x,i){if(!c[i])return true;if(!whole)return false;"
                    "x.dataBase64Parts=p.slice(at,at+c[i]);at+=c[i];return true;});"
                    "delete window.__KIVO_ADD_PARTS__;" +
                    push + "r);return whole;})(" + json_text(records) + "," + part_counts.dump() +
                    ",window.__KIVO_ADD_PARTS__||[]);");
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

void flush_pending_adds(platform::App& app) {
  auto state = app.try_state<PendingAdds>();
  auto main = app.find_window(MAIN_WINDOW_LABEL);
  if (!state || !main) return;
  // Held while the script is handed over, so a record is either queued or in the page, never both.
  std::lock_guard lock(state->mutex);
  if (!state->ui_ready || state->items.empty()) return;
  auto taken = std::make_shared<std::vector<nlohmann::json>>(std::move(state->items));
  state->items.clear();
  const auto scripts = pending_adds_push_scripts(*taken);
  // The web view takes the scripts in order; it refuses them only once it is gone, and then refuses
  // the first.
  for (std::size_t i = 0; i + 1 < scripts.size(); ++i) {
    if (!reply_to_main(app, scripts[i])) {
      state->items = std::move(*taken);
      return;
    }
  }
  // The last one pushes the records; when it does not run there (the page's process ended first) they
  // are queued again, and so are large files whose parts did not all reach that page.
  std::weak_ptr<PendingAdds> weak = state;
  const bool in_parts = scripts.size() > 1;
  const auto handed = main->eval_checked(scripts.back(), [weak, taken, in_parts](std::optional<std::string> value) {
    // It ran, and the page it ran in had every part.
    if (value && !(in_parts && *value == "false")) return;
    const auto again = weak.lock();
    if (!again) return;
    std::vector<nlohmann::json> back;
    for (const auto& record : *taken)
      if (!value || large_data(record) != nullptr) back.push_back(record);
    std::lock_guard relock(again->mutex);
    again->items.insert(again->items.begin(), back.begin(), back.end());
  });
  if (!handed) {
    state->items = std::move(*taken);
    return;
  }
  if (const auto page = app.try_state<EnginePageState>()) page->page_got_adds = true;
}

void mark_page_gone(platform::App& app) {
  if (const auto state = app.try_state<PendingAdds>()) {
    std::lock_guard lock(state->mutex);
    state->ui_ready = false;
  }
}

void handle_second_instance(platform::App& app, const std::vector<std::string>& args, const std::string& /*cwd*/) {
  // Relative paths are read against this process's own working folder.
  queue_pending_adds(app, args);
  // Handing a large file to the page takes a while: the second start is answered first.
  if (!app.run_on_main_thread([&app] {
        flush_pending_adds(app);
        bring_main_window_to_front(app);
      })) {
    flush_pending_adds(app);
    bring_main_window_to_front(app);
  }
}

}  // namespace kivo::shell
