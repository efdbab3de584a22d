/*
 * Describes Kivo as the handler for .torrent files and magnet: links, and hands that description
 * to the platform's association service with the running executable's path.
 */
#include "shell/associations.h"

#include "platform/common/text.h"
#include "platform/paths.h"

namespace kivo::shell {

platform::DefaultHandler kivo_default_handler(const platform::App& app, std::string exe_text) {
  platform::DefaultHandler h;
  h.prog_id = TORRENT_PROG_ID;
  h.display_name = TORRENT_PROG_NAME;
  h.exe_text = std::move(exe_text);
  h.file_extension = ".torrent";
  h.file_type = "application/x-bittorrent";
  h.scheme = "magnet";
  h.scheme_name = "URL:Magnet link";
  h.icon = app.context().default_window_icon;
  return h;
}

Result<void> register_default_handler(platform::App& app) {
  const auto exe = platform::current_exe_path();
  if (!exe) return err(exe.error());
  // Fails with a message, writing nothing, when the platform has no association service.
  if (app.associations() == nullptr) return err("file associations are not available");
  return app.associations()->register_default_handler(kivo_default_handler(app, platform::lossy_utf8(exe->string())));
}

Result<void> register_associations(platform::App& app) {
  // A missing deep-link service or a failed scheme registration does not stop the file
  // association.
  if (app.deep_link() != nullptr) (void)app.deep_link()->register_url_scheme("magnet");
  return register_default_handler(app);
}

}  // namespace kivo::shell
