#include "engine/profile_migration.h"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "engine/engine_profile.h"
#include "platform/files.h"
#include "platform/log.h"

namespace kivo::engine {

namespace fs = std::filesystem;

namespace {

std::vector<std::string> components(const fs::path& p) {
  std::string text = p.string();
  std::replace(text.begin(), text.end(), '\\', '/');
  std::vector<std::string> out;
  for (const auto& part : fs::path(text)) {
    if (!part.empty()) out.push_back(part.string());
  }
  return out;
}

Error fs_error(const std::error_code& ec, const fs::path& p) { return err(ec.message() + ": " + p.string()); }

}  // namespace

bool same_path_text(const fs::path& a, const fs::path& b) { return components(a) == components(b); }

Result<void> copy_dir_recursive(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target, ec);
  if (ec) return fs_error(ec, target);
  fs::directory_iterator it(source, ec);
  if (ec) return fs_error(ec, source);
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fs_error(ec, source);
    const fs::path dest = target / it->path().filename();
    const fs::file_status own = it->symlink_status(ec);
    if (ec) return fs_error(ec, it->path());
    if (fs::is_symlink(own)) {
      // As a link, dangling or not: the profile's own relative links keep pointing into the copy.
      fs::copy_symlink(it->path(), dest, ec);
      if (ec) return fs_error(ec, it->path());
    } else if (fs::is_directory(own)) {
      if (auto r = copy_dir_recursive(it->path(), dest); !r) return r;
    } else if (fs::is_regular_file(own)) {
      fs::copy_file(it->path(), dest, fs::copy_options::overwrite_existing, ec);
      if (ec) return fs_error(ec, it->path());
    }
    // Sockets, FIFOs and devices hold no data of the profile (the engine leaves its socket behind
    // when it is killed); they are left out.
  }
  if (ec) return fs_error(ec, source);
  return ok();
}

Result<void> copy_engine_profile(const fs::path& from, const fs::path& data_dir) {
  const fs::path src = from / ENGINE_PROFILE_DIR;
  const fs::path dst = data_dir / ENGINE_PROFILE_DIR;
  const fs::path tmp = data_dir / (std::string(ENGINE_PROFILE_DIR) + ".migrating");
  std::error_code ec;
  fs::remove_all(tmp, ec);
  // The copy becomes the engine profile, the user's alone.
  if (auto made = platform::ensure_private_dir(tmp); !made) return err("data migration failed: " + made.error());
  if (auto r = copy_dir_recursive(src, tmp); !r) {
    fs::remove_all(tmp, ec);
    return err("data migration failed: " + r.error());
  }
  if (fs::rename(tmp, dst, ec); ec) {
    const std::string why = ec.message();
    fs::remove_all(tmp, ec);
    return err("data migration failed (rename): " + why);
  }
  return ok();
}

bool profile_present(const fs::path& data_dir) { return platform::metadata_readable(data_dir / ENGINE_PROFILE_DIR); }

bool migrate_engine_profile(const fs::path& root, const fs::path& data_dir) {
  if (same_path_text(root, data_dir)) return true;
  const fs::path src = root / ENGINE_PROFILE_DIR;
  std::error_code ec;
  if (!fs::is_directory(fs::status(src, ec)) || ec) return true;
  if (profile_present(data_dir)) return true;  // anything of that name in the data folder prevents it
  if (auto copied = copy_engine_profile(root, data_dir); !copied) {
    log::error(copied.error());
    return false;
  }
  return true;
}

}  // namespace kivo::engine
