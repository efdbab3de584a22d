#include "engine/app_config.h"

#include <system_error>

#include "engine/files.h"

namespace kivo::engine {

namespace fs = std::filesystem;

nlohmann::json parse_json_strict(std::string_view text) {
  // The parser would skip a byte-order mark; the file format does not allow one.
  if (text.starts_with("\xEF\xBB\xBF")) return nlohmann::json::value_t::discarded;
  return nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
}

std::string json_pretty_text(const nlohmann::json& value) {
  return value.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json read_app_config(const fs::path& folder) {
  auto file = read_text_file(folder / APP_CONFIG_FILE);
  if (!file || !file->exists) return nlohmann::json::object();
  nlohmann::json value = parse_json_strict(file->text);
  if (!value.is_object()) return nlohmann::json::object();
  return value;
}

void write_app_config_key(const fs::path& folder, std::string_view key, nlohmann::json value) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  nlohmann::json cfg = read_app_config(folder);
  cfg[std::string(key)] = std::move(value);
  (void)write_file(folder / APP_CONFIG_FILE, json_pretty_text(cfg));
}

}  // namespace kivo::engine
