#include "engine/data_location.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "engine/app_config.h"
#include "engine/engine_profile.h"
#include "engine/profile_migration.h"
#include "platform/common/text.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/paths.h"

namespace kivo::engine {

namespace fs = std::filesystem;

bool is_portable(const AppLocation& app) {
  const auto dir = exe_dir(app);
  if (!dir) return false;
  return platform::metadata_readable(*dir / "portable");
}

namespace {

RefusedFolder refused(const platform::PathTrust& trust) {
  using platform::FolderTrust;
  const std::string code = trust.trust == FolderTrust::OtherOwner        ? "other-owner"
                           : trust.trust == FolderTrust::WritableByAll   ? "writable-by-all"
                           : trust.trust == FolderTrust::WritableByGroup ? "writable-by-group"
                           : trust.trust == FolderTrust::Link            ? "link"
                                                                         : "not-writable";
  return {trust.folder, code, std::string(platform::folder_trust_reason(trust.trust))};
}

void warn_passed_over(const fs::path& folder, const RefusedFolder& r) {
  std::string line = "data folder " + platform::lossy_utf8(folder.string()) + " is not used \u2014 " + r.why;
  if (r.folder != folder) line += " (" + platform::lossy_utf8(r.folder.string()) + ")";
  log::warn(line);
}

struct RootChoice {
  std::optional<fs::path> root;
  std::optional<RefusedFolder> refused;
};

// No folder that depends on the current folder: without a trusted root there is none.
RootChoice choose_data_root(const AppLocation& app) {
  RootChoice choice;
  const auto take = [&choice](const fs::path& candidate) {
    auto r = data_folder_refusal(candidate);
    if (!r) return true;
    warn_passed_over(candidate, *r);
    if (!choice.refused) choice.refused = std::move(*r);
    return false;
  };
  if (is_portable(app)) {
    if (const auto dir = exe_dir(app); dir && dir->is_absolute() && take(*dir / "data")) {
      choice.root = *dir / "data";
      return choice;
    }
  }
  if (auto roaming = platform::known_folder_path(platform::KnownFolder::RoamingAppData);
      roaming && roaming->is_absolute() && take(*roaming / app.identifier)) {
    choice.root = *roaming / app.identifier;
    return choice;
  }
  if (!choice.refused) choice.refused = RefusedFolder{{}, "not-writable", "no folder for Kivo's data can be found"};
  return choice;
}

}  // namespace

std::optional<RefusedFolder> data_folder_refusal(const fs::path& folder) {
  // The folder and every folder above it: another account that can rename one of them can put a
  // folder of hers in its place after any check.
  const auto trust = platform::path_trust(folder);
  if (trust.trust == platform::FolderTrust::Absent) return std::nullopt;
  if (trust.trust != platform::FolderTrust::Ours) return refused(trust);
  // The engine would adopt whatever settings another account left in a profile of its own, and write
  // its log wherever a planted logs folder leads.
  for (const char* inner : {ENGINE_PROFILE_DIR, "logs"}) {
    const fs::path dir = folder / inner;
    if (const auto inner_trust = platform::path_trust(dir); platform::foreign_folder(inner_trust.trust))
      return refused(inner_trust);
  }
  return std::nullopt;
}

std::optional<fs::path> default_data_root(const AppLocation& app) { return choose_data_root(app).root; }

int probe_dir_write_error(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return ec.value();
  const fs::path probe = folder / ".kivo-write-test";
  // Created anew, never through what stands there: a leftover, a link or a FIFO is removed first.
  int error_number = 0;
  auto written = platform::create_new_file(probe, "1", &error_number);
  if (!written && fs::symlink_status(probe, ec).type() != fs::file_type::not_found) {
    fs::remove(probe, ec);
    written = platform::create_new_file(probe, "1", &error_number);
  }
  fs::remove(probe, ec);
  return written ? 0 : (error_number ? error_number : EIO);
}

bool probe_dir_writable(const fs::path& folder) { return probe_dir_write_error(folder) == 0; }

namespace {

// Why the configured folder cannot be used, checked in this order: whose it is (before anything is
// written into it), then whether it can be created and written.
std::optional<RefusedFolder> configured_folder_refusal(const fs::path& folder) {
  // A relative folder would be wherever Kivo happens to be started.
  if (!folder.is_absolute()) return RefusedFolder{folder, "relative", "it is not a full path"};
  if (auto r = data_folder_refusal(folder)) return r;
  if (!probe_dir_writable(folder)) return RefusedFolder{folder, "not-writable", "it cannot be created or written"};
  // Created just now: another account may have been quicker.
  return data_folder_refusal(folder);
}

}  // namespace

DataLocation data_location(const AppLocation& app) {
  RootChoice root = choose_data_root(app);
  DataLocation out{root.root, std::move(root.refused)};
  if (!root.root) return out;
  const nlohmann::json cfg = read_app_config(*root.root);
  const auto it = cfg.find("dataDir");
  if (it == cfg.end() || !it->is_string()) return out;
  const std::string configured(platform::trim_unicode_space(it->get_ref<const std::string&>()));
  if (configured.empty()) return out;
  auto r = configured_folder_refusal(configured);
  if (!r) {
    out.data_dir = fs::path(configured);
    return out;
  }
  // A folder above it is named; the engine profile or logs inside it are named by the settings card.
  std::string why = r->why;
  const fs::path asked(configured);
  if (r->folder != asked && r->folder.parent_path() != asked)
    why = platform::lossy_utf8(r->folder.string()) + ": " + why;
  log::warn("data dir " + configured + " is not usable \u2014 falling back to the default location (" + why + ")");
  out.refused = std::move(*r);
  return out;
}

std::optional<fs::path> effective_data_dir(const AppLocation& app) { return data_location(app).data_dir; }

namespace {

// `inner` is `outer` or lies inside it, compared after resolving what exists of both.
bool is_within(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(inner, ec).lexically_normal();
  const fs::path b = ec ? fs::path() : fs::weakly_canonical(outer, ec).lexically_normal();
  if (ec || b.empty()) return false;
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // a trailing separator
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

}  // namespace

Result<void> set_data_dir_and_restart(std::string_view folder, const std::function<void()>& stop_engine,
                                      const std::function<void()>& restart_app, const AppLocation& app) {
  const auto found_root = default_data_root(app);
  const auto in_use = effective_data_dir(app);
  if (!found_root || !in_use) return err("no data folder of the user's alone is in use");
  const fs::path& root = *found_root;
  const std::string trimmed(platform::trim_unicode_space(folder));
  const fs::path target = trimmed.empty() ? root : fs::path(trimmed);
  if (!trimmed.empty() && !target.is_absolute()) return err("a relative data folder is refused: " + trimmed);
  const fs::path& current = *in_use;
  const fs::path live = current / ENGINE_PROFILE_DIR;
  if (is_within(target, live)) return err("the data folder cannot lie inside the engine profile: " + trimmed);
  if (!trimmed.empty()) {
    if (auto r = configured_folder_refusal(target))
      return err("the data folder is not usable: " + trimmed + " (" + r->why + ")");
  }

  // The engine saves its state before the copy, as at an exit.
  if (stop_engine) stop_engine();
  bool moved = true;
  std::error_code ec;
  if (!same_path_text(target, current) && !profile_present(target) && fs::is_directory(fs::status(live, ec))) {
    if (auto copied = copy_engine_profile(current, target); !copied) {
      log::error(copied.error() + "; the data folder stays " + platform::lossy_utf8(current.string()));
      moved = false;
    }
  }
  if (moved) write_app_config_key(root, "dataDir", trimmed);
  if (restart_app) restart_app();
  return ok();
}

}  // namespace kivo::engine
