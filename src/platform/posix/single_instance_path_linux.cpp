// Where the single-instance guard listens: a socket path in a folder only the user may enter.
#include "platform/posix/single_instance_path_linux.h"

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "platform/posix/paths_linux.h"

namespace kivo::platform {

std::filesystem::path single_instance_socket_path(std::string_view identifier) {
  if (auto dir = xdg_runtime_dir()) return *dir / (std::string(identifier) + ".sock");
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path base = tmp && *tmp ? tmp : "/tmp";
  return base / (std::string(identifier) + "-" + std::to_string(getuid())) / "instance.sock";
}

Result<std::filesystem::path> usable_single_instance_socket(std::string_view identifier) {
  const auto preferred = single_instance_socket_path(identifier);
  auto made = ensure_private_dir(preferred.parent_path());
  if (made || xdg_runtime_dir()) {
    if (!made) return err(made.error());
    return preferred;
  }
  // Another user can take the shared temporary folder's name first: then the user's own cache folder.
  auto cache = xdg_cache_home();
  if (!cache) return err(made.error() + ", and no cache folder can be found");
  const auto dir = *cache / std::string(identifier);
  std::error_code ec;
  std::filesystem::create_directories(*cache, ec);
  if (auto own = ensure_private_dir(dir); !own) return err(made.error() + ", and " + own.error());
  return dir / "instance.sock";
}

}  // namespace kivo::platform
