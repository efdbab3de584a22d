#include "engine/app_config.h"

#include <optional>
#include <system_error>

#include "platform/files.h"
#include "platform/log.h"

namespace kivo::engine {

namespace fs = std::filesystem;

nlohmann::json parse_json_strict(std::string_view text) {
  // The parser would skip a byte-order mark; the file format does not allow one.
  if (text.starts_with("\xEF\xBB\xBF")) return nlohmann::json::value_t::discarded;
  bool too_deep = false;
  // Past the limit every value is dropped as it is read, so a deep file costs no more than its length.
  nlohmann::json value = nlohmann::json::parse(
      text,
      [&too_deep](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        // `depth` counts the objects and arrays around the one that starts.
        using event_t = nlohmann::json::parse_event_t;
        if ((event == event_t::object_start || event == event_t::array_start) && depth >= JSON_DEPTH_LIMIT)
          too_deep = true;
        return !too_deep;
      },
      /*allow_exceptions=*/false);
  if (too_deep) return nlohmann::json::value_t::discarded;
  return value;
}

std::string json_pretty_text(const nlohmann::json& value) {
  return value.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

std::string app_config_text(const nlohmann::json& cfg) {
  std::string text = json_pretty_text(cfg);
  if (text.size() <= platform::SETTINGS_FILE_LIMIT) return text;
  // Laid out in full, values nested deep would make a file too large to be read again, and every
  // setting in it would be lost: each member then keeps its value on its own line, no larger than
  // it was read.
  text = "{";
  for (auto it = cfg.begin(); it != cfg.end(); ++it) {
    text += it == cfg.begin() ? "\n  " : ",\n  ";
    text += nlohmann::json(it.key()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text += ": ";
    text += it.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return text + (cfg.empty() ? "}" : "\n}");
}

namespace {

// The settings object, or none when a file is there that does not read as one.
std::optional<nlohmann::json> read_config_file(const fs::path& file) {
  auto text = platform::read_text_file(file);
  if (!text) return std::nullopt;
  if (!text->exists) return nlohmann::json::object();
  nlohmann::json value = parse_json_strict(text->text);
  if (!value.is_object()) return std::nullopt;
  return value;
}

}  // namespace

nlohmann::json read_app_config(const fs::path& folder) {
  return read_config_file(folder / APP_CONFIG_FILE).value_or(nlohmann::json::object());
}

void write_app_config_key(const fs::path& folder, std::string_view key, nlohmann::json value) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path file = folder / APP_CONFIG_FILE;
  auto cfg = read_config_file(file);
  if (!cfg) {
    // Written from the empty object, the file would lose every setting it holds.
    if (auto kept = platform::keep_unreadable(file); !kept) {
      log::warn("kivo-config.json cannot be read or set aside, so it is not changed: " + kept.error());
      return;
    }
    log::warn("kivo-config.json could not be read; it is kept beside as kivo-config.json.unreadable");
    cfg = nlohmann::json::object();
  }
  (*cfg)[std::string(key)] = std::move(value);
  (void)platform::replace_file(file, app_config_text(*cfg));
}

}  // namespace kivo::engine
