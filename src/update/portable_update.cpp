/*
 * Downloads the portable archive of an offered version and its signature, verifies the signature
 * against the name that version is signed under, unpacks the archive into a private work folder,
 * writes the shell update script beside it and starts the script detached before asking the app to
 * exit. Every failure goes through `fail`, which removes the work folder once it exists and posts
 * an error status to the page. The process ids are collected while Kivo still runs, and the
 * show-after-update marker is written only after the script has been started.
 */
#include "update/portable_update.h"

#include <system_error>

#include "engine/engine_child.h"
#include "engine/path_text.h"
#include "manifest/app_manifest.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/test_hooks.h"
#include "update/archive.h"
#include "update/portable_script.h"
#include "update/show_after_update.h"
#include "update/update_check.h"
#include "update/update_tasks.h"

namespace kivo::update {
namespace fs = std::filesystem;
namespace {

constexpr const char* SHELL_PROGRAM = "/bin/sh";
// A signature file is a few hundred bytes.
constexpr std::uint64_t PORTABLE_SIGNATURE_LIMIT = 64 * 1024;

// Kivo's own pid and the engine's, which the script waits for.
std::vector<int> pids_to_wait_for(platform::App& app) {
  // Kivo's own pid always comes first; the engine's is added only when the engine state exists and
  // holds a child, which is read under that state's mutex.
  std::vector<int> pids{platform::current_process_id()};
  if (auto engine = app.try_state<kivo::engine::EngineChild>()) {
    std::lock_guard lock(engine->mu);
    if (engine->child) pids.push_back(engine->child->id());
  }
  return pids;
}

// An empty `work` means no folder was created yet; removal errors are ignored. It returns false so
// each caller can `return fail(...)` in one step.
bool fail(platform::App& app, const fs::path& work, std::string detail) {
  if (!work.empty()) {
    std::error_code ec;
    fs::remove_all(work, ec);
  }
  post_update_result(app, UpdateStatus::error(std::move(detail)));
  return false;
}

}  // namespace

bool start_portable_update(platform::App& app, platform::Updater& updater, const std::string& version) {
  const auto exe = platform::current_exe_path();
  // Fails before any work folder exists, so nothing needs removing.
  if (!exe || !exe->has_parent_path()) return fail(app, {}, "cannot locate portable dir");
  const std::string program_dir = engine::path_to_forward_slashes(exe->parent_path());
  // A test setting, when present, replaces the manifest's download base address.
  const std::string base = platform::test_setting("PORTABLE_BASE_URL").value_or(manifest::portable_download_base_url());
  const std::string url = portable_archive_url(base, version);

  // Private to this user: nobody else may swap the files between the check and the script's copy.
  auto work = platform::create_private_dir(platform::temp_dir(), "kivo-update-");
  if (!work) return fail(app, {}, "cannot create the update folder: " + work.error());

  // The archive is bounded by the package limit and the signature by 64 KiB, so an oversized reply
  // fails instead of filling memory.
  auto archive = updater.updater_fetch(url, platform::UPDATE_PACKAGE_LIMIT);
  if (!archive) return fail(app, *work, archive.error());
  auto signature = updater.updater_fetch(url + ".minisig", PORTABLE_SIGNATURE_LIMIT);
  if (!signature) return fail(app, *work, signature.error());
  // Signed for the offered version, whatever the base address holds.
  if (auto verified = updater.updater_verify_signature(*archive, *signature, portable_archive_name(version)); !verified)
    return fail(app, *work, verified.error());

  // The script later expects the unpacked files under this folder inside the work folder.
  const fs::path tree = *work / PORTABLE_TREE_DIR;
  std::error_code ec;
  fs::create_directory(tree, ec);
  if (auto unpacked = extract_tar_gz(*archive, tree); !unpacked) return fail(app, *work, unpacked.error());
  // Drops the archive bytes held in memory, which are no longer needed once the files are
  // unpacked.
  archive->clear();

  const fs::path script = *work / PORTABLE_SCRIPT_NAME;
  // Paths go to the script with "/" separators, together with the pids it must wait for before
  // copying.
  const std::string text =
      portable_update_script({program_dir, url, engine::path_to_forward_slashes(*work), pids_to_wait_for(app)});
  if (auto written = platform::replace_file(script, text); !written)
    return fail(app, *work, "script write failed: " + written.error());
  log::info("[portable-update] dir='" + program_dir + "' url='" + url + "' script='" + script.string() + "'");

  platform::SpawnOptions options;
  options.detached = true;
  // On a failed spawn, `fail` removes the work folder, which takes the script with it.
  if (auto spawned = platform::spawn_process(SHELL_PROGRAM, {script.string()}, options); !spawned) {
    log::error("[portable-update] spawn failed: " + spawned.error());
    return fail(app, *work, "update launcher failed: " + spawned.error());
  }
  log::info(std::string("[portable-update] helper spawned (") + SHELL_PROGRAM + "); exiting app");
  // The marker is written only after the spawn succeeded, so a failed launch leaves no marker
  // behind.
  mark_show_after_update(app);
  // The exit lets the script's wait for this pid end.
  app.exit_app(0);
  return true;
}

}  // namespace kivo::update
