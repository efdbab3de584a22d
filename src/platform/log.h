#pragma once
// The one log facade. The application's own records carry the target "app_lib".
//
// Records go to the sinks from the configured level upwards (info unless the log service says
// otherwise). `init_log_service` adds the log service with its targets in order: the standard output,
// the service's default file (<local data>/<identifier>/logs/<product>.log) and files in chosen
// folders, each opened through its checked folder; a file that would grow past `max_file_size` is moved aside to
// "<name>.old.log" and begun anew. A target may appear twice (every record is then written twice).
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace kivo::log {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

inline constexpr std::string_view APP_TARGET = "app_lib";

void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view m) { write(Level::Error, APP_TARGET, m); }
inline void warn(std::string_view m) { write(Level::Warn, APP_TARGET, m); }
inline void info(std::string_view m) { write(Level::Info, APP_TARGET, m); }
inline void debug(std::string_view m) { write(Level::Debug, APP_TARGET, m); }

struct Target {
  enum class Kind { Stdout, LogDir, Folder };
  Kind kind = Kind::Stdout;
  std::filesystem::path folder;  // Folder only
  std::string file_name;         // Folder only, without ".log"

  static Target stdout_target() { return {Kind::Stdout, {}, {}}; }
  static Target log_dir() { return {Kind::LogDir, {}, {}}; }
  static Target folder_target(std::filesystem::path folder, std::string file_name) {
    return {Kind::Folder, std::move(folder), std::move(file_name)};
  }
};

inline constexpr std::size_t DEFAULT_MAX_FILE_SIZE = 40000;

struct Config {
  Level level = Level::Info;
  std::size_t max_file_size = DEFAULT_MAX_FILE_SIZE;
  std::vector<Target> targets;
};

// Adds the log service once; fails only when it was already added. A file target whose folder is not
// the user's alone with every folder above it, or that cannot be opened, is left out: the standard
// error gets the records in its place, and a warning says which file and why.
Result<void> init_log_service(const Config& config, std::string_view identifier, std::string_view product_name);
// The service's default log file for the identifier and product; an error when the per-user folder
// cannot be found (the service then leaves that target out).
Result<std::filesystem::path> default_log_file(std::string_view identifier, std::string_view product_name);

// For tests: every record, formatted as "LEVEL target: message".
using Observer = std::function<void(Level, std::string_view target, std::string_view message)>;
void set_observer(Observer observer);
void reset_sinks();

std::string_view level_name(Level level);

}  // namespace kivo::log
