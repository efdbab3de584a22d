/*
 * Installs an update package over the program folder. The package is unpacked into a uniquely
 * named staging folder beside the program and must yield each INSTALLATION_FILES name as a regular
 * file. Each top-level entry except "data" is then renamed into place in sorted order, with any
 * old entry of that name first renamed into a backup folder. moved_old and placed record each
 * completed step so roll_back can undo them in reverse. Staging and backup are removed on success
 * and on failure.
 */
#include "update/install_tree.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/common/random.h"
#include "update/archive.h"

namespace kivo::update {
namespace fs = std::filesystem;
namespace {

bool exists_no_follow(const fs::path& p) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link in the program folder still counts
  // and is moved aside.
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// A new folder with a random name in `parent`; fails rather than reuse one.
Result<fs::path> make_unique_dir(const fs::path& parent, std::string_view prefix) {
  // Eight tries, each with a fresh random suffix; only an existing name leads to another try, and
  // any other error returns at once.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const fs::path dir = parent / (std::string(prefix) + platform::random_hex(6));
    std::error_code ec;
    if (fs::create_directory(dir, ec)) return dir;
    if (ec && ec != std::errc::file_exists) return err(ec.message());
  }
  return err("no free folder name");
}

void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

}  // namespace

Result<void> install_package(std::string_view package, const fs::path& program_dir, const RenameFn& rename) {
  const RenameFn move =
      rename ? rename
             : RenameFn([](const fs::path& a, const fs::path& b, std::error_code& ec) { fs::rename(a, b, ec); });
  auto staging = make_unique_dir(program_dir, ".kivo-update-");
  if (!staging) return err("the program folder " + program_dir.string() + " cannot be written: " + staging.error());
  if (auto unpacked = extract_tar_gz(package, *staging); !unpacked) {
    remove_quietly(*staging);
    return unpacked;
  }
  std::error_code ec;
  std::string missing;
  for (const auto name : INSTALLATION_FILES) {
    // Not following links keeps a link named like a required file from passing as that file.
    if (fs::symlink_status(*staging / name, ec).type() == fs::file_type::regular) continue;
    missing += (missing.empty() ? "" : ", ") + std::string(name);
  }
  if (!missing.empty()) {
    remove_quietly(*staging);
    return err("the update package lacks " + missing);
  }

  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(*staging, ec)) {
    const std::string name = e.path().filename().string();
    if (name != "data") names.push_back(name);
  }
  if (ec) {
    remove_quietly(*staging);
    return err("cannot read the unpacked update: " + ec.message());
  }
  std::sort(names.begin(), names.end());

  auto backup = make_unique_dir(program_dir, ".kivo-backup-");
  if (!backup) {
    remove_quietly(*staging);
    return err("the program folder " + program_dir.string() + " cannot be written: " + backup.error());
  }

  std::vector<std::string> moved_old, placed;
  auto roll_back = [&] {
    std::error_code ignored;
    // New entries go back to staging first, which frees their names before the old entries return
    // from the backup.
    for (auto it = placed.rbegin(); it != placed.rend(); ++it) move(program_dir / *it, *staging / *it, ignored);
    for (auto it = moved_old.rbegin(); it != moved_old.rend(); ++it) move(*backup / *it, program_dir / *it, ignored);
  };
  auto fail = [&](const std::string& name, std::error_code why) -> Result<void> {
    roll_back();
    remove_quietly(*staging);
    // Whatever could not be moved back stays in the backup.
    std::error_code ignored;
    fs::remove(*backup, ignored);
    return err("cannot replace " + name + ": " + why.message());
  };
  for (const auto& name : names) {
    if (exists_no_follow(program_dir / name)) {
      move(program_dir / name, *backup / name, ec);
      if (ec) return fail(name, ec);
      moved_old.push_back(name);
    }
    move(*staging / name, program_dir / name, ec);
    if (ec) return fail(name, ec);
    placed.push_back(name);
  }
  remove_quietly(*staging);
  remove_quietly(*backup);
  return ok();
}

}  // namespace kivo::update
