// The associations as XDG desktops keep them: the program's icon in the user's hicolor theme, one
// desktop entry for both types in the user's applications, and the defaults in mimeapps.list.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "platform/files.h"
#include "platform/glib/desktop_entry_linux.h"
#include "platform/glib/mimeapps_linux.h"
#include "platform/gtk/associations_linux.h"
#include "platform/posix/desktop_launcher_linux.h"
#include "platform/posix/paths_linux.h"

namespace kivo::platform {
namespace {

namespace fs = std::filesystem;

std::string scheme_type(const std::string& scheme) { return "x-scheme-handler/" + scheme; }

Result<std::string> png_bytes(const Icon& icon) {
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4)
    return err("the program has no icon");
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height,
                                               icon.width * 4, nullptr, nullptr);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const gboolean saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    std::string why = error ? error->message : "cannot encode the icon";
    if (error) g_error_free(error);
    return err(why);
  }
  std::string out(buffer, size);
  g_free(buffer);
  return out;
}

// Replaces the file unless it already holds exactly these bytes, so a second start changes nothing.
Result<void> write_if_changed(const fs::path& file, std::string_view bytes) {
  {
    std::ifstream in(file, std::ios::binary);
    if (in) {
      const std::string now{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      if (!in.bad() && now == bytes) return ok();
    }
  }
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  return replace_file(file, bytes);
}

// Other entries of this program in the user's applications (the deep-link service's handler) give up
// the types the association entry owns, so the desktop lists one Kivo for them; an entry left with no
// type goes. An entry names the program by its path or by its link.
void drop_types_from_other_entries(const fs::path& apps, const std::string& own_id,
                                   const std::vector<std::string>& programs, const std::vector<std::string>& types) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(apps, ec)) {
    const fs::path file = e.path();
    if (file.extension() != ".desktop" || file.filename() == own_id) continue;
    const auto info = read_desktop_entry(file);
    if (!info || std::find(programs.begin(), programs.end(), info->program) == programs.end()) continue;
    std::vector<std::string> kept;
    for (const auto& t : info->mime_types)
      if (std::find(types.begin(), types.end(), t) == types.end()) kept.push_back(t);
    if (kept.size() == info->mime_types.size()) continue;
    if (kept.empty()) {
      fs::remove(file, ec);
      continue;
    }
    GKeyFile* kf = g_key_file_new();
    if (g_key_file_load_from_file(kf, file.c_str(),
                                  static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS),
                                  nullptr)) {
      std::vector<const gchar*> list;
      for (const auto& t : kept) list.push_back(t.c_str());
      g_key_file_set_string_list(kf, "Desktop Entry", "MimeType", list.data(), list.size());
      gsize size = 0;
      gchar* data = g_key_file_to_data(kf, &size, nullptr);
      (void)replace_file(file, std::string_view(data, size));
      g_free(data);
    }
    g_key_file_free(kf);
  }
}

class XdgAssociations final : public Associations {
 public:
  explicit XdgAssociations(std::string identifier) : id_(std::move(identifier)) {}

  Result<void> register_default_handler(const DefaultHandler& h) override {
    auto data = xdg_data_home();
    if (!data) return err(data.error());
    // 1. The icon the entry names, in the user's hicolor theme.
    auto png = png_bytes(h.icon);
    if (!png) return err(png.error());
    const std::string size = std::to_string(h.icon.width) + "x" + std::to_string(h.icon.height);
    if (auto written = write_if_changed(*data / "icons" / "hicolor" / size / "apps" / (h.prog_id + ".png"), *png);
        !written)
      return written;
    // 2. The entry that opens both types with the running program; %u hands over a path or a link as
    // one argument.
    const std::string desktop_id = h.prog_id + ".desktop";
    const std::vector<std::string> types{h.file_type, scheme_type(h.scheme)};
    const std::string program = desktop_program(id_, h.exe_text);
    const std::string entry = desktop_entry(
        h.display_name, program, {}, "%u",
        {"Icon=" + h.prog_id, "MimeType=" + types[0] + ";" + types[1] + ";", "NoDisplay=true", "Terminal=false"});
    const fs::path apps = *data / "applications";
    if (auto written = write_if_changed(apps / desktop_id, entry); !written) return written;
    // 3. The user's defaults for both.
    auto mimeapps = load_mimeapps();
    if (!mimeapps) return err(mimeapps.error());
    if (auto set = set_default_applications(*mimeapps, types, desktop_id); !set) return set;
    drop_types_from_other_entries(apps, desktop_id, {program, h.exe_text}, types);
    return ok();
  }

 private:
  std::string id_;
};

}  // namespace

std::unique_ptr<Associations> make_associations(const AppContext& context) {
  return std::make_unique<XdgAssociations>(context.config.identifier);
}

}  // namespace kivo::platform
