#include "platform/files.h"

#include <system_error>

namespace kivo::platform {

Result<void> keep_unreadable(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::path beside = file;
  beside += UNREADABLE_SUFFIX;
  std::filesystem::rename(file, beside, ec);
  if (ec) return err(file.string() + ": " + ec.message());
  return ok();
}

}  // namespace kivo::platform
