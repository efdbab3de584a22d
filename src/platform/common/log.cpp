/*
 * Process-wide logging. A single mutex guards one set of sinks: standard output, standard error or
 * files in checked private folders. init_log_service opens the configured targets and installs
 * them once. write formats each record, passes it to the observer and appends it to every sink,
 * rotating a file that would grow past the size limit. reset_sinks returns the state to its
 * defaults so the service can be added again.
 */
#include "platform/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"

namespace kivo::log {
namespace {

// An open append-mode log file. It owns the FILE handle, closed on destruction, and the folder
// handle used for every later open and rename.
struct FileSink {
  std::filesystem::path path;
  platform::TrustedFolder folder;  // the checked folder the file is opened and moved aside in
  std::FILE* out = nullptr;
  // Bytes currently in the file: its length at opening plus every line written since.
  std::size_t size = 0;
  ~FileSink() {
    if (out) std::fclose(out);
  }
};

// A default Sink writes to standard output, and {nullptr, true} writes to standard error.
struct Sink {
  std::shared_ptr<FileSink> file;  // null: the standard output, or the standard error
  bool to_stderr = false;
};

struct Sinks {
  std::mutex mu;
  std::vector<Sink> sinks;
  std::size_t max_file_size = 0;  // 0: no limit
  Level level = Level::Info;
  bool service_added = false;
  Observer observer;
};

// A function-local static, so it is built on first use and shared by all threads.
Sinks& sinks() {
  static Sinks s;
  return s;
}

std::string timestamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  // The millisecond part of the current second, 0 to 999.
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  // localtime_r fills the caller's tm instead of a shared static buffer.
  localtime_r(&t, &tm);
  char buf[64];
  // Gives, for example, "2024-05-01][13:07:09.042". The outer brackets come from write, so the
  // record reads [date][time][target][LEVEL].
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d][%02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
}

// The logs are the user's alone: they name the user's torrents and folders. Their folder is checked
// with every folder above it, and the file opened through it.
Result<std::shared_ptr<FileSink>> open_file(const std::filesystem::path& file) {
  auto folder = platform::open_private_dir(file.parent_path());
  if (!folder) return err(folder.error());
  auto out = platform::open_for_append_in(*folder, file.filename().string());
  if (!out) return err(out.error());
  auto sink = std::make_shared<FileSink>();
  sink->path = file;
  sink->folder = std::move(*folder);
  sink->out = *out;
  // Seeking to the end measures the existing file, so the size limit counts what earlier runs
  // wrote. If the seek fails, the size counts from 0.
  const long size = std::fseek(*out, 0, SEEK_END) == 0 ? std::ftell(*out) : 0;
  sink->size = size > 0 ? static_cast<std::size_t>(size) : 0;
  return sink;
}

// Moves a full file aside to "<stem>.old.log" and starts it anew, in the folder it was opened in.
void rotate(FileSink& f) {
  if (f.out) std::fclose(f.out);
  auto old = f.path.filename();
  old.replace_extension(".old.log");
  (void)platform::rename_in(f.folder, f.path.filename().string(), old.string());
  auto out = platform::open_for_append_in(f.folder, f.path.filename().string(), /*truncate=*/true);
  // If reopening fails, out stays null and write skips this sink from then on.
  f.out = out ? *out : nullptr;
  f.size = 0;
}

}  // namespace

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Error: return "ERROR";
    case Level::Warn: return "WARN";
    case Level::Info: return "INFO";
    case Level::Debug: return "DEBUG";
    case Level::Trace: return "TRACE";
  }
  // Reached only for a value outside the listed enumerators.
  return "INFO";
}

void write(Level level, std::string_view target, std::string_view message) {
  auto& s = sinks();
  std::lock_guard lock(s.mu);
  // The observer sees every record, even ones the level filter drops next.
  if (s.observer) s.observer(level, target, message);
  if (level > s.level) return;
  std::string line = "[" + timestamp() + "][" + std::string(target) + "][" + std::string(level_name(level)) + "] " +
                     std::string(message) + "\n";
  for (auto& sink : s.sinks) {
    if (!sink.file) {
      std::FILE* out = sink.to_stderr ? stderr : stdout;
      std::fwrite(line.data(), 1, line.size(), out);
      std::fflush(out);
      continue;
    }
    auto& f = *sink.file;
    // A file is rotated only when it already holds data. A single line longer than the limit still
    // goes into an empty file. With a limit of 1000, size 990 and a 20-byte line, the file is
    // rotated first.
    if (s.max_file_size && f.size > 0 && f.size + line.size() > s.max_file_size) rotate(f);
    if (!f.out) continue;
    std::fwrite(line.data(), 1, line.size(), f.out);
    std::fflush(f.out);
    f.size += line.size();
  }
}

Result<std::filesystem::path> default_log_file(std::string_view identifier, std::string_view product_name) {
  auto dir = platform::app_local_data_dir(identifier);
  if (!dir) return err(dir.error());
  return *dir / "logs" / (std::string(product_name) + ".log");
}

Result<void> init_log_service(const Config& config, std::string_view identifier, std::string_view product_name) {
  {
    auto& s = sinks();
    std::lock_guard lock(s.mu);
    // Early exit before opening any files. The check is repeated under the lock below, because the
    // lock is released while files open.
    if (s.service_added) return err("the log service was already added");
  }
  std::vector<Sink> added;
  std::vector<std::string> unopened;
  for (const auto& t : config.targets) {
    if (t.kind == Target::Kind::Stdout) {
      added.push_back({});
      continue;
    }
    std::filesystem::path file = t.folder / (t.file_name + ".log");
    if (t.kind == Target::Kind::LogDir) {
      auto service_file = default_log_file(identifier, product_name);
      // If the default log path cannot be found, the target is skipped without a warning.
      if (!service_file) continue;
      file = *service_file;
    }
    auto sink = open_file(file);
    if (!sink) {
      unopened.push_back("the log file " + file.string() + " is not written \u2014 " + sink.error());
      continue;
    }
    added.push_back({std::move(*sink)});
  }
  // A log that cannot be opened stops nothing: the standard error gets the records instead.
  if (!unopened.empty()) added.push_back({nullptr, true});
  {
    auto& s = sinks();
    std::lock_guard lock(s.mu);
    if (s.service_added) return err("the log service was already added");
    s.service_added = true;
    s.level = config.level;
    s.max_file_size = config.max_file_size;
    for (auto& a : added) s.sinks.push_back(std::move(a));
  }
  // The warnings are written once the new sinks are installed and the mutex is released.
  for (const auto& line : unopened) warn(line + "; the records go to the standard error");
  return ok();
}

void set_observer(Observer observer) {
  auto& s = sinks();
  std::lock_guard lock(s.mu);
  s.observer = std::move(observer);
}

void reset_sinks() {
  auto& s = sinks();
  std::lock_guard lock(s.mu);
  s.sinks.clear();
  s.observer = nullptr;
  s.service_added = false;
  s.level = Level::Info;
  s.max_file_size = 0;
}

}  // namespace kivo::log
