/*
 * Registers the running executable as the handler for a URL scheme under the user's XDG folders.
 * register_url_scheme rewrites a hidden desktop entry, named after the identifier, in the data
 * folder's applications directory, and merges the new x-scheme-handler type into the MimeType list
 * already in that file. It then records that entry as the default for the type in the config
 * folder's mimeapps.list. make_deep_link builds the handler from the app configuration's product
 * name and identifier.
 */
#include <algorithm>
#include <fstream>

#include "platform/linux/app_linux.h"
#include "platform/linux/desktop_entry_linux.h"
#include "platform/linux/paths_linux.h"
#include "platform/paths.h"

namespace kivo::platform {
namespace {

// URL schemes: a hidden handler entry in the user's applications, made the default for the scheme.
class XdgDeepLink final : public DeepLink {
 public:
  XdgDeepLink(std::string name, std::string identifier) : name_(std::move(name)), id_(std::move(identifier)) {}

  Result<void> register_url_scheme(const std::string& scheme) override {
    const std::string desktop_id = id_ + "-handler.desktop";
    auto data = xdg_data_home();
    if (!data) return err(data.error());
    auto config = xdg_config_home();
    if (!config) return err(config.error());
    auto exe = current_exe_path();
    if (!exe) return err(exe.error());
    const auto apps = *data / "applications";
    std::error_code ec;
    std::filesystem::create_directories(apps, ec);
    const auto file = apps / desktop_id;
    // Every registered scheme stays in the entry.
    std::vector<std::string> mime;
    GKeyFile* existing = g_key_file_new();
    // When the entry does not exist yet or cannot be parsed, the load fails and the list starts
    // empty, so only the new scheme is written.
    if (g_key_file_load_from_file(existing, file.c_str(), G_KEY_FILE_NONE, nullptr)) {
      gsize n = 0;
      if (gchar** list = g_key_file_get_string_list(existing, "Desktop Entry", "MimeType", &n, nullptr)) {
        for (gsize i = 0; i < n; ++i) mime.emplace_back(list[i]);
        g_strfreev(list);
      }
    }
    g_key_file_free(existing);
    const std::string type = "x-scheme-handler/" + scheme;
    // Registering the same scheme twice keeps one copy: an entry holding x-scheme-handler/a that
    // gets "a" again is written back with the same list.
    if (std::find(mime.begin(), mime.end(), type) == mime.end()) mime.push_back(type);
    std::string mime_line = "MimeType=";
    for (const auto& m : mime) mime_line += m + ";";
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      // There are no fixed arguments; "%u" is the field code that receives the opened URL.
      out << desktop_entry(name_, exe->string(), {}, "%u", {mime_line, "NoDisplay=true", "Terminal=false"});
      if (!out) return err("cannot write " + file.string());
    }
    // The user's default handler for the scheme.
    const auto list = *config / "mimeapps.list";
    std::filesystem::create_directories(list.parent_path(), ec);
    GKeyFile* kf = g_key_file_new();
    // A load failure is ignored, so a missing list starts as an empty key file; KEEP_COMMENTS
    // keeps the user's comments in the rewritten file.
    g_key_file_load_from_file(kf, list.c_str(), G_KEY_FILE_KEEP_COMMENTS, nullptr);
    g_key_file_set_string(kf, "Default Applications", type.c_str(), desktop_id.c_str());
    GError* error = nullptr;
    const gboolean saved = g_key_file_save_to_file(kf, list.c_str(), &error);
    g_key_file_free(kf);
    if (!saved) {
      std::string why = error ? error->message : "cannot write mimeapps.list";
      if (error) g_error_free(error);
      return err(why);
    }
    return ok();
  }

 private:
  std::string name_, id_;
};

}  // namespace

std::unique_ptr<DeepLink> make_deep_link(const AppContext& context) {
  return std::make_unique<XdgDeepLink>(context.config.product_name, context.config.identifier);
}

}  // namespace kivo::platform
