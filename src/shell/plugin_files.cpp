/*
 * Saves a plugin that the page sends as two base64 fields, and lists the ".py" files shipped in
 * "plugins". Saving splits the payload at "|", decodes the name and the bytes, cleans the name,
 * picks the folder and writes a private file. Any failure answers the page with "". PluginListing
 * wraps a directory iterator that skips non-plugin entries and stops at the first failed step.
 * collect_plugin_files drains it into forward-slash paths, which bundled_plugin_paths_json
 * serializes.
 */
#include "shell/plugin_files.h"

#include <nlohmann/json.hpp>

#include "bridge/bridge_protocol.h"
#include "bridge/reply_script.h"
#include "engine/data_location.h"
#include "engine/path_text.h"
#include "platform/common/base64.h"
#include "platform/common/text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "shell/main_page.h"

namespace kivo::shell {
namespace {

namespace fs = std::filesystem;

// A case-blind ".py" test on the last three characters: "x.PY" and "x.pY" pass, while "py" is too
// short.
bool ends_with_py(std::string_view name) {
  if (name.size() < 3) return false;
  const std::string_view tail = name.substr(name.size() - 3);
  return tail[0] == '.' && (tail[1] == 'p' || tail[1] == 'P') && (tail[2] == 'y' || tail[2] == 'Y');
}

}  // namespace

// Dropping the separators leaves no folder parts: "a/b:c" becomes "abc".
std::string strip_path_chars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '/' && c != ':' && c != '\\' && c != '\0') out += c;
  return out;
}

std::string plugin_file_name(std::string_view name_bytes) {
  // The name is made UTF-8 before stripping: "dir/x" becomes "dirx" and then "dirx.py".
  std::string name = strip_path_chars(platform::lossy_utf8(name_bytes));
  if (name.empty()) return "plugin.py";
  if (!ends_with_py(name)) name += ".py";
  return name;
}

fs::path plugin_temp_dir() {
  // The runtime folder comes first; when neither it nor a data folder is known, the empty path
  // makes save_plugin_file fail.
  if (const auto runtime = platform::user_runtime_dir()) return *runtime / PLUGIN_TEMP_DIR_NAME;
  const auto data_dir = engine::effective_data_dir();
  return data_dir ? *data_dir / PLUGIN_TEMP_DIR_NAME : fs::path();
}

std::optional<fs::path> save_plugin_file(std::string_view payload) {
  const auto bar = payload.find('|');
  // Only the first "|" splits the payload; standard base64 has no "|", so the name part never
  // holds one.
  if (bar == std::string_view::npos) return std::nullopt;
  const auto name = platform::base64_decode(payload.substr(0, bar));
  if (!name) return std::nullopt;
  const auto bytes = platform::base64_decode(payload.substr(bar + 1));
  if (!bytes) return std::nullopt;
  const fs::path dir = plugin_temp_dir();
  if (dir.empty()) return std::nullopt;
  auto saved = platform::write_private_file(dir, plugin_file_name(*name), *bytes);
  if (!saved) return std::nullopt;
  return std::move(*saved);
}

void save_plugin_temp(platform::App& app, std::string_view payload) {
  const auto saved = save_plugin_file(payload);
  // Any failure above is answered with "".
  const std::string value = saved ? platform::lossy_utf8(saved->string()) : std::string();
  (void)bridge::reply_to_main(app, bridge::text_reply_script(bridge::PLUGIN_TMP_CALLBACK, value));
}

PluginListing::PluginListing(const fs::path& folder) {
  std::error_code ec;
  // The error_code overload does not throw on a missing or unreadable folder; ok_ records the
  // failure.
  it_ = fs::directory_iterator(folder, ec);
  ok_ = !ec;
}

std::optional<fs::path> PluginListing::next_plugin_file() {
  std::error_code ec;
  while (it_ != fs::directory_iterator()) {
    // The path is copied before the iterator moves on, because the entry it refers to changes with
    // the step.
    fs::path entry = it_->path();
    it_.increment(ec);
    if (ec) it_ = fs::directory_iterator();  // a failed step ends what can be read
    // The iterator already stands past the entry when it is returned, so the next call continues
    // from there.
    if (has_plugin_extension(entry)) return entry;
  }
  return std::nullopt;
}

bool has_plugin_extension(const fs::path& entry) {
  const std::string name = entry.filename().string();
  if (name == "..") return false;
  const auto dot = name.rfind('.');
  // ".py" alone (dot at 0) is rejected. The match is case-sensitive, unlike ends_with_py: "a.py"
  // passes, while "a.PY" and "a.pyc" do not.
  if (dot == std::string::npos || dot == 0) return false;
  return name.compare(dot + 1, std::string::npos, "py") == 0;
}

// Drains the listing from where it stands now, converting each path to forward slashes.
std::vector<std::string> collect_plugin_files(PluginListing& listing) {
  std::vector<std::string> paths;
  while (auto entry = listing.next_plugin_file()) paths.push_back(engine::path_to_forward_slashes(*entry));
  return paths;
}

std::vector<std::string> bundled_plugin_paths(platform::App&) {
  // The app is not used; the location comes from engine::current_app_location().
  return bundled_plugin_paths(engine::current_app_location());
}

std::vector<std::string> bundled_plugin_paths(const engine::AppLocation& location) {
  // No resource folder, or a listing that failed to open, gives an empty list.
  if (!location.resource_dir) return {};
  PluginListing listing(*location.resource_dir / "plugins");
  if (!listing.ok()) return {};
  return collect_plugin_files(listing);
}

std::string bundled_plugin_paths_json(platform::App& app) {
  // With the replace handler, invalid UTF-8 in a path is substituted instead of making dump throw.
  return nlohmann::json(bundled_plugin_paths(app)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kivo::shell
