#pragma once
// Search-plugin files: a plugin the user dropped on the page, saved where the engine can read it,
// and the plugins shipped in "plugins" beside the executable.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app_location.h"
#include "platform/app.h"

namespace kivo::shell {

inline constexpr const char* PLUGIN_TEMP_DIR_NAME = "kivo-plugins";

// The text without "/", ":", "\" and NUL.
std::string strip_path_chars(std::string_view text);

// The file name a dropped plugin is saved under: its path characters stripped, "plugin.py" when
// nothing is left, ".py" appended unless it already ends so (in any letter case).
std::string plugin_file_name(std::string_view name_bytes);

// The folder dropped plugins are saved in: "kivo-plugins" in the user's runtime folder, else in the
// data folder. Only the user may use it.
std::filesystem::path plugin_temp_dir();

// `payload` is base64(name) "|" base64(bytes), strict standard base64 with padding. Saves the file
// and answers __kivoPluginTmp with its path, or with "" when anything fails.
void save_plugin_temp(platform::App& app, std::string_view payload);
// The saved file's path, or none.
std::optional<std::filesystem::path> save_plugin_file(std::string_view payload);

// The entries of a directory listing kept as plugin files, in listing order.
class PluginListing {
 public:
  explicit PluginListing(const std::filesystem::path& folder);
  bool ok() const { return ok_; }
  // The next kept entry's full path; none at the end of the listing.
  std::optional<std::filesystem::path> next_plugin_file();

 private:
  std::filesystem::directory_iterator it_;
  bool ok_ = false;
};

// A plugin file: the name's extension is exactly "py" (the entry's type is not examined).
bool has_plugin_extension(const std::filesystem::path& entry);
std::vector<std::string> collect_plugin_files(PluginListing& listing);

// The shipped plugins ("plugins" in the resource folder) as forward-slash paths, in listing order;
// empty on any error.
std::vector<std::string> bundled_plugin_paths(platform::App& app);
std::vector<std::string> bundled_plugin_paths(const engine::AppLocation& location);
// The same as compact JSON ("[]" when empty).
std::string bundled_plugin_paths_json(platform::App& app);

}  // namespace kivo::shell
