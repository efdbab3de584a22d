/*
 * Keeps pending-add records as one file each, named by id, in a record folder under the data root.
 * post queues jobs under the mutex and starts a work loop only when none runs. work takes the
 * whole queue, does each job's load, reads, writes and removals, syncs the folder once, and only
 * then calls each done. Since one loop runs at a time, the folder and its failure flag are touched
 * by one loop at a time.
 */
#include "shell/add_store.h"

#include <utility>

#include "engine/app_config.h"
#include "platform/common/text.h"
#include "platform/log.h"
#include "shell/add_records.h"

namespace kivo::shell {

namespace {

constexpr std::string_view kRecordSuffix = ".json";

std::string record_name(const std::string& id) { return id + std::string(kRecordSuffix); }

std::string shown(const std::filesystem::path& p) { return platform::lossy_utf8(p.string()); }

}  // namespace

AddStore::AddStore(std::filesystem::path data_root, std::shared_ptr<AddIds> ids)
    : data_root_(std::move(data_root)), ids_(std::move(ids)) {}

void AddStore::post(platform::App& app, AddStoreJob job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  // std::exchange sets working_ and returns its old value. When a loop is already running it will
  // pick up this job, so only the first post after idle spawns one.
  if (std::exchange(working_, true)) return;
  app.spawn_async_task([self = shared_from_this()] { self->work(); });
}

bool AddStore::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return !working_; });
}

void AddStore::work() {
  for (;;) {
    std::deque<AddStoreJob> batch;
    {
      std::lock_guard lock(mutex_);
      // working_ is cleared under the same lock that post checks, so a job posted now is either
      // seen here or spawns a new loop.
      if (jobs_.empty()) {
        working_ = false;
        idle_.notify_all();
        return;
      }
      batch.swap(jobs_);
    }
    // Every job of the batch is written before any is answered, so a burst of hand-overs shares the
    // folder's sync.
    std::vector<std::pair<std::vector<nlohmann::json>, std::vector<nlohmann::json>>> made(batch.size());
    bool changed = false;
    for (std::size_t i = 0; i < batch.size(); ++i) {
      auto& job = batch[i];
      if (job.load) made[i].first = load();
      auto& read = made[i].second;
      read = pending_adds_for_arguments(job.arguments);
      for (auto& record : read) ids_->give(record);
      (void)keep(read);
      (void)keep(job.keep);
      forget(job.forget);
      // A job that reads nothing and keeps or forgets nothing leaves the folder untouched and
      // needs no sync.
      changed |= !read.empty() || !job.keep.empty() || !job.forget.empty();
    }
    // folder_ is empty when no job opened the folder or it failed to open; then there is nothing
    // to sync.
    if (changed && folder_) {
      if (auto synced = folder_->sync(); !synced)
        log::error("torrents handed to Kivo may not be kept: " + synced.error());
    }
    // done runs after the sync and outside the lock, so a callback may post again; its job is
    // taken by the next turn of this loop.
    for (std::size_t i = 0; i < batch.size(); ++i)
      if (batch[i].done) batch[i].done(std::move(made[i].first), std::move(made[i].second));
  }
}

platform::RecordFolder* AddStore::folder() {
  if (folder_) return &*folder_;
  // folder_failed_ keeps a failed open from being retried and logged on every call.
  if (folder_failed_) return nullptr;
  auto opened = platform::RecordFolder::open(data_root_, ADD_STORE_FOLDER);
  if (!opened) {
    folder_failed_ = true;
    log::error("torrents handed to Kivo are kept only until it ends: " + opened.error());
    return nullptr;
  }
  folder_.emplace(std::move(*opened));
  return &*folder_;
}

std::size_t AddStore::keep(const std::vector<nlohmann::json>& records) {
  if (records.empty()) return 0;
  auto* at = folder();
  if (at == nullptr) return records.size();
  std::size_t failed = 0;
  std::string why;
  for (const auto& record : records) {
    const std::string id = pending_add_id(record);
    // A record without a usable id has no file name, so it is skipped and not counted as a
    // failure.
    if (id.empty()) continue;
    if (auto written = at->write(record_name(id), pending_add_text(record)); !written) {
      ++failed;
      why = written.error();
    }
  }
  if (failed > 0) log::error(std::to_string(failed) + " torrents handed to Kivo are kept only until it ends: " + why);
  return failed;
}

void AddStore::forget(const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  auto* at = folder();
  if (at == nullptr) return;
  for (const auto& id : ids)
    if (usable_add_id(id)) at->remove(record_name(id));
}

std::vector<nlohmann::json> AddStore::load() {
  auto* at = folder();
  if (at == nullptr) return {};
  at->remove_unfinished();
  std::vector<nlohmann::json> records = take_kept_file(*at);
  std::size_t unusable = 0;
  for (const auto& name : at->names()) {
    const std::string_view n = name;
    // min keeps a name shorter than the suffix from underflowing. "a" gives an empty id, which is
    // not usable, and "x-1.json" gives "x-1".
    const std::string id(n.substr(0, n.size() - std::min(n.size(), kRecordSuffix.size())));
    const bool named = n.ends_with(kRecordSuffix) && usable_add_id(id);
    // This run's own records are in its queue already.
    if (named && ids_->made(id)) continue;
    // A name without the ".json" suffix or with an unusable id becomes an error, so it is logged
    // and removed like an unreadable record.
    auto bytes = named ? at->read(name, ADD_RECORD_LIMIT) : Result<std::string>(err("not a record's name"));
    if (!bytes) {
      log::warn("a torrent kept by an earlier run is lost: " + bytes.error());
      at->remove(name);
      continue;
    }
    auto record = engine::parse_json_strict(*bytes);
    if (!is_pending_add(record)) {
      ++unusable;
      at->remove(name);
      continue;
    }
    // The file name, not any id inside the file, becomes the record's id, so a later forget
    // removes this very file.
    record["id"] = id;
    records.push_back(std::move(record));
  }
  if (unusable > 0)
    log::warn(std::to_string(unusable) + " torrents kept by an earlier run could not be read in " + shown(at->path()));
  if (!records.empty()) log::info(std::to_string(records.size()) + " torrents kept by an earlier run are added");
  return records;
}

std::vector<nlohmann::json> AddStore::take_kept_file(platform::RecordFolder& at) {
  std::vector<nlohmann::json> records;
  const auto file = data_root_ / std::string(KEPT_ADDS_FILE);
  // Only a file of the user's own that no other account could have written: never a planted one.
  const auto read = at.read_beside(KEPT_ADDS_FILE, KEPT_ADDS_LIMIT);
  if (read && !*read) return records;
  if (!read) {
    at.remove_beside(KEPT_ADDS_FILE);
    log::warn("torrents kept by the last run are lost: " + read.error());
    return records;
  }
  auto list = engine::parse_json_strict(**read);
  if (list.is_array()) {
    for (auto& r : list) {
      if (!is_pending_add(r)) continue;
      // New ids, which sort where the records belong: before those of this run.
      r["id"] = ids_->next();
      records.push_back(std::move(r));
    }
  }
  // Warns when any entry was dropped: a list of 3 with 2 valid records warns, and anything other
  // than an array counts as one lost entry.
  if (records.size() != (list.is_array() ? list.size() : 1))
    log::warn("some torrents kept by the last run could not be read in " + shown(file));
  // The file goes once its records are in the store for good.
  if (!records.empty()) {
    // If any record could not be written, the file stays so a later run can try again, while the
    // records are still returned for this run.
    if (keep(records) > 0) return records;
    if (auto synced = at.sync(); !synced) {
      log::error("torrents kept by the last run stay in " + shown(file) + ": " + synced.error());
      return records;
    }
  }
  // Reached with no records, or once they are written and synced.
  at.remove_beside(KEPT_ADDS_FILE);
  return records;
}

}  // namespace kivo::shell
