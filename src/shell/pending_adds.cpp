#include "shell/pending_adds.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "platform/app.h"
#include "platform/files.h"
#include "platform/common/base64.h"
#include "platform/common/text.h"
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

std::string pending_adds_push_script(const std::vector<nlohmann::json>& items) {
  // Text that is not UTF-8 (an odd argument) is replaced rather than failing the whole batch.
  const std::string array = nlohmann::json(items).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "(window.__KIVO_ADDS__=window.__KIVO_ADDS__||[]).push.apply(window.__KIVO_ADDS__," + array + ");";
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
  if (!state || !app.find_window(MAIN_WINDOW_LABEL)) return;
  // Held while the script is handed over, so a record is either queued or in the page, never both.
  std::lock_guard lock(state->mutex);
  if (!state->ui_ready || state->items.empty()) return;
  std::vector<nlohmann::json> taken = std::move(state->items);
  state->items.clear();
  if (!reply_to_main(app, pending_adds_push_script(taken))) state->items = std::move(taken);
}

void handle_second_instance(platform::App& app, const std::vector<std::string>& args, const std::string& /*cwd*/) {
  // Relative paths are read against this process's own working folder.
  queue_pending_adds(app, args);
  flush_pending_adds(app);
  bring_main_window_to_front(app);
}

}  // namespace kivo::shell
