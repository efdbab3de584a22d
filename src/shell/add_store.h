#pragma once
// Where pending adds outlive Kivo: every record taken (from a second start, the command line or an
// older run) is written to a file of its own in the folder ADD_STORE_FOLDER of the data root, synced
// and renamed into place, before it is answered for, and removed once the page acknowledges it. A
// start queues what it finds there ahead of the rest, so an add is never lost, whatever ends Kivo.
// The store's work runs on the async runtime, one job after the other, in the order they came.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app.h"
#include "platform/record_folder.h"
#include "shell/add_ids.h"

namespace kivo::shell {

inline constexpr std::string_view ADD_STORE_FOLDER = "pending-adds";
// The file in which older runs kept their records at exit: read once, its records moved into the store.
inline constexpr std::string_view KEPT_ADDS_FILE = ".kivo-pending-adds.json";
// A larger file is no list of adds.
inline constexpr std::size_t KEPT_ADDS_LIMIT = 256u << 20;
// A larger record file is none of the shell's: the base64 text of the largest .torrent file and more.
inline constexpr std::size_t ADD_RECORD_LIMIT = 150u << 20;

// One turn of the store, its steps in this order.
struct AddStoreJob {
  bool load = false;                   // take what earlier runs kept
  std::vector<std::string> arguments;  // read into records, each given an id, and kept
  std::vector<nlohmann::json> keep;    // records (with ids) kept
  std::vector<std::string> forget;     // the ids of records to remove
  // On the async runtime, once what the job kept is on the disk (or could not be written, which the
  // log says): the records found from earlier runs and those read from the arguments, in order.
  std::function<void(std::vector<nlohmann::json> loaded, std::vector<nlohmann::json> read)> done;
};

class AddStore : public std::enable_shared_from_this<AddStore> {
 public:
  AddStore(std::filesystem::path data_root, std::shared_ptr<AddIds> ids);
  // Runs `job` on the async runtime after every job posted before it.
  void post(platform::App& app, AddStoreJob job);
  // Waits until every job posted has run, at most `limit`; false when some are still running.
  bool wait_idle(std::chrono::milliseconds limit);

 private:
  void work();
  // The folder, opened at the first use; none when it cannot be (the log says why, once).
  platform::RecordFolder* folder();
  std::vector<nlohmann::json> load();
  std::vector<nlohmann::json> take_kept_file(platform::RecordFolder& folder);
  // How many of the records could not be written.
  std::size_t keep(const std::vector<nlohmann::json>& records);
  void forget(const std::vector<std::string>& ids);

  const std::filesystem::path data_root_;
  const std::shared_ptr<AddIds> ids_;
  std::optional<platform::RecordFolder> folder_;
  bool folder_failed_ = false;

  std::mutex mutex_;
  std::condition_variable idle_;
  std::deque<AddStoreJob> jobs_;
  bool working_ = false;
};

}  // namespace kivo::shell
