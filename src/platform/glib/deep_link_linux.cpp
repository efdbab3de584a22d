#include <algorithm>
#include <system_error>

#include "platform/files.h"
#include "platform/glib/deep_link_linux.h"
#include "platform/glib/desktop_entry_linux.h"
#include "platform/glib/mimeapps_linux.h"
#include "platform/paths.h"
#include "platform/posix/desktop_launcher_linux.h"
#include "platform/posix/paths_linux.h"

namespace kivo::platform {
namespace {

// Whether the user's default for the type is already an entry of this program that lists it (the
// association entry, once written): then there is nothing to register.
bool handled_by_this_program(const MimeApps& mimeapps, const std::filesystem::path& apps, const std::string& type,
                             const std::string& program) {
  const auto id = default_application(mimeapps, type);
  if (!id || id->empty() || id->find('/') != std::string::npos) return false;
  const auto info = read_desktop_entry(apps / *id);
  return info && info->program == program &&
         std::find(info->mime_types.begin(), info->mime_types.end(), type) != info->mime_types.end();
}

// URL schemes: a hidden handler entry in the user's applications, made the default for the scheme.
class XdgDeepLink final : public DeepLink {
 public:
  XdgDeepLink(std::string name, std::string identifier) : name_(std::move(name)), id_(std::move(identifier)) {}

  Result<void> register_url_scheme(const std::string& scheme) override {
    const std::string desktop_id = id_ + "-handler.desktop";
    auto data = xdg_data_home();
    if (!data) return err(data.error());
    auto exe = current_exe_path();
    if (!exe) return err(exe.error());
    const auto apps = *data / "applications";
    const std::string type = "x-scheme-handler/" + scheme;
    auto mimeapps = load_mimeapps();
    if (!mimeapps) return err(mimeapps.error());
    const std::string program = desktop_program(id_, exe->string());
    if (handled_by_this_program(*mimeapps, apps, type, program)) return ok();

    const auto file = apps / desktop_id;
    // Every registered scheme stays in the entry.
    std::vector<std::string> mime;
    if (const auto existing = read_desktop_entry(file)) mime = existing->mime_types;
    if (std::find(mime.begin(), mime.end(), type) == mime.end()) mime.push_back(type);
    std::string mime_line = "MimeType=";
    for (const auto& m : mime) mime_line += m + ";";
    std::error_code ec;
    std::filesystem::create_directories(apps, ec);
    if (auto written = replace_file(
            file, desktop_entry(name_, program, {}, "%u", {mime_line, "NoDisplay=true", "Terminal=false"}));
        !written)
      return written;
    return set_default_applications(*mimeapps, {type}, desktop_id);
  }

 private:
  std::string name_, id_;
};

}  // namespace

std::unique_ptr<DeepLink> make_deep_link(const AppContext& context) {
  return std::make_unique<XdgDeepLink>(context.config.product_name, context.config.identifier);
}

}  // namespace kivo::platform
