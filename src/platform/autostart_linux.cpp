// Start with the system through an XDG autostart entry.
#include <fstream>

#include "platform/app_linux.h"
#include "platform/desktop_entry.h"

namespace kivo::platform {
namespace {

// Keeps one .desktop file per product name under the user's config directory. Enabling writes it,
// disabling deletes it, and the file's presence alone means enabled.
class XdgAutostart final : public Autostart {
 public:
  XdgAutostart(AutostartConfig config, std::string name) : config_(std::move(config)), name_(std::move(name)) {}

  Result<void> enable() override {
    const auto file = entry_file();
    std::error_code ec;
    // Missing parent folders are created here. The error code is not checked because a failed open
    // then shows in the stream state tested below.
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << desktop_entry(name_, self_exe_path(), config_.launch_args, "",
                         {"Comment=" + name_ + " startup script", "StartupNotify=false", "Terminal=false"});
    // Closing flushes the stream, so a failed open or write both show up in the state checked
    // next.
    out.close();
    if (!out) return err("cannot write " + file.string());
    return ok();
  }

  Result<void> disable() override {
    std::error_code ec;
    // Removing an absent file is not an error, so disabling twice succeeds.
    std::filesystem::remove(entry_file(), ec);
    if (ec) return err("cannot remove " + entry_file().string() + ": " + ec.message());
    return ok();
  }

  Result<bool> is_enabled() override {
    std::error_code ec;
    // An error while checking reads as not enabled rather than as a failure.
    return std::filesystem::exists(entry_file(), ec);
  }

 private:
  std::filesystem::path entry_file() const {
    return std::filesystem::path(g_get_user_config_dir()) / "autostart" / (name_ + ".desktop");
  }

  AutostartConfig config_;
  std::string name_;
};

}  // namespace

std::unique_ptr<Autostart> make_autostart(const AutostartConfig& config, const AppContext& context) {
  return std::make_unique<XdgAutostart>(config, context.config.product_name);
}
}  // namespace kivo::platform
