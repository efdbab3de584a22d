/*
 * Builds pending-add records from start arguments. A link becomes a url record as written, a
 * .torrent path is read whole and base64-encoded into a file record, and anything else yields
 * none. is_pending_add accepts the same two shapes when records come back, and pending_add_text
 * serialises them.
 */
#include "shell/add_records.h"

#include <filesystem>

#include "arguments/add_arguments.h"
#include "platform/common/base64.h"
#include "platform/common/text.h"
#include "platform/files.h"

namespace kivo::shell {

namespace {

std::string file_name_of(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  // A path with no file name part, such as "dir/", falls back to "file.torrent".
  return name.empty() ? "file.torrent" : platform::lossy_utf8(name);
}

bool is_text(const nlohmann::json& record, const char* key) {
  const auto it = record.find(key);
  return it != record.end() && it->is_string();
}

}  // namespace

std::optional<nlohmann::json> pending_add_for_argument(const std::string& arg) {
  if (arguments::is_link_argument(arg)) return nlohmann::json{{"kind", "url"}, {"url", arg}};
  if (!arguments::is_torrent_file_argument(arg)) return std::nullopt;
  auto bytes = platform::read_regular_file(arg, arguments::PENDING_ADD_FILE_LIMIT);
  // A file that cannot be read within the limit gives no record, so the argument is dropped.
  if (!bytes) return std::nullopt;
  return nlohmann::json{{"dataBase64", platform::base64_encode(*bytes)}, {"kind", "file"}, {"name", file_name_of(arg)}};
}

std::vector<nlohmann::json> pending_adds_for_arguments(const std::vector<std::string>& args) {
  std::vector<nlohmann::json> records;
  for (const auto& arg : args)
    if (auto record = pending_add_for_argument(arg)) records.push_back(std::move(*record));
  return records;
}

std::vector<nlohmann::json> pending_adds_from_arguments(const std::vector<std::string>& args) {
  // args[0] is the program path, so fewer than two arguments means nothing to add.
  if (args.size() < 2) return {};
  return pending_adds_for_arguments({args.begin() + 1, args.end()});
}

bool is_pending_add(const nlohmann::json& r) {
  if (!r.is_object() || !is_text(r, "kind")) return false;
  const auto& kind = r["kind"].get_ref<const std::string&>();
  if (kind == "url") return is_text(r, "url");
  return kind == "file" && is_text(r, "name") && is_text(r, "dataBase64");
}

std::string pending_add_text(const nlohmann::json& records) {
  // An indent of -1 gives one compact line, and invalid UTF-8 becomes U+FFFD instead of throwing.
  return records.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kivo::shell
