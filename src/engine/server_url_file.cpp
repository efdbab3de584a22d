#include "engine/server_url_file.h"

#include <filesystem>
#include <system_error>

#include "engine/app_config.h"
#include "engine/data_location.h"
#include "platform/files.h"

namespace kivo::engine {

namespace fs = std::filesystem;

std::string read_server_url_file(const AppLocation& app) {
  const auto data_dir = effective_data_dir(app);
  // Without a data folder of the user's there is no file to read, and none is written.
  if (!data_dir) return DEFAULT_SERVER_URL;
  const fs::path& dir = *data_dir;
  const fs::path file = dir / SERVER_URL_FILE;
  auto text = platform::read_text_file(file);
  if (text && text->exists) {
    const nlohmann::json value = parse_json_strict(text->text);
    if (value.is_object()) {
      const auto it = value.find("serverUrl");
      if (it != value.end() && it->is_string()) {
        std::string url = it->get<std::string>();
        while (url.ends_with('/')) url.pop_back();
        return url;
      }
    }
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  // A file that is there but unusable is kept beside, not lost to the default.
  if (!text || text->exists) {
    if (!platform::keep_unreadable(file)) return DEFAULT_SERVER_URL;
  }
  (void)platform::replace_file(file, DEFAULT_SERVER_URL_FILE_TEXT);
  return DEFAULT_SERVER_URL;
}

}  // namespace kivo::engine
