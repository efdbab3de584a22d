#include "update/show_after_update.h"

#include <system_error>

#include "engine/data_location.h"
#include "platform/files.h"

namespace kivo::update {

// Always the default data root, never a configured data folder: the marker must be found before
// the settings are read, and a portable copy keeps it in its "data" folder across the copy.
void mark_show_after_update(platform::App&) {
  const auto root = engine::default_data_root();
  if (!root) return;
  std::error_code ec;
  std::filesystem::create_directories(*root, ec);
  (void)platform::replace_file(*root / SHOW_AFTER_UPDATE_MARKER, "1");
}

bool take_show_after_update(platform::App&) {
  const auto root = engine::default_data_root();
  if (!root) return false;
  const auto marker = *root / SHOW_AFTER_UPDATE_MARKER;
  if (!platform::metadata_readable(marker)) return false;
  std::error_code ec;
  std::filesystem::remove(marker, ec);
  return true;
}

}  // namespace kivo::update
