// Start with the system through an XDG autostart entry.
#include "platform/files.h"
#include "platform/glib/desktop_entry_linux.h"
#include "platform/gtk/app_linux.h"
#include "platform/paths.h"
#include "platform/posix/paths_linux.h"

namespace kivo::platform {
namespace {

// Keeps one XDG autostart entry for the product under the user's config folder: enable writes it,
// disable deletes it, and is_enabled only checks whether the file is there, not what it holds.
class XdgAutostart final : public Autostart {
 public:
  XdgAutostart(AutostartConfig config, std::string name) : config_(std::move(config)), name_(std::move(name)) {}

  Result<void> enable() override {
    auto entry = entry_file();
    if (!entry) return err(entry.error());
    auto exe = current_exe_path();
    if (!exe) return err(exe.error());
    const auto& file = *entry;
    std::error_code ec;
    // A fresh account may have no autostart folder yet. A failure to create it is not reported
    // here; it shows only through the write below.
    std::filesystem::create_directories(file.parent_path(), ec);
    // The entry runs the path of the running executable with launch_args. Enabling again rewrites
    // it with the current path.
    if (auto written = replace_file(
            file, desktop_entry(name_, exe->string(), config_.launch_args, "",
                                {"Comment=" + name_ + " startup script", "StartupNotify=false", "Terminal=false"}));
        !written)
      return err("cannot write " + file.string() + ": " + written.error());
    return ok();
  }

  Result<void> disable() override {
    auto entry = entry_file();
    if (!entry) return err(entry.error());
    std::error_code ec;
    // Removing a file that is absent sets no error, so disabling an entry that was never enabled
    // succeeds.
    std::filesystem::remove(*entry, ec);
    if (ec) return err("cannot remove " + entry->string() + ": " + ec.message());
    return ok();
  }

  Result<bool> is_enabled() override {
    auto entry = entry_file();
    if (!entry) return err(entry.error());
    std::error_code ec;
    // On an error, exists returns false, so an unreadable folder reads as not enabled rather than
    // as a failure.
    return std::filesystem::exists(*entry, ec);
  }

 private:
  // For a product name "Foo" this is <config home>/autostart/Foo.desktop. The name is used as it
  // stands, spaces included.
  Result<std::filesystem::path> entry_file() const {
    auto config = xdg_config_home();
    if (!config) return err(config.error());
    return *config / "autostart" / (name_ + ".desktop");
  }

  AutostartConfig config_;
  std::string name_;
};

}  // namespace

std::unique_ptr<Autostart> make_autostart(const AutostartConfig& config, const AppContext& context) {
  return std::make_unique<XdgAutostart>(config, context.config.product_name);
}
}  // namespace kivo::platform
