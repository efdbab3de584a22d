#pragma once
// The one log facade. The application's own records carry the target "app_lib".
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kivo::log {

enum class Level { Error = 1, Warn, Info, Debug, Trace };

inline constexpr std::string_view APP_TARGET = "app_lib";

void write(Level level, std::string_view target, std::string_view message);

inline void error(std::string_view m) { write(Level::Error, APP_TARGET, m); }
inline void warn(std::string_view m) { write(Level::Warn, APP_TARGET, m); }
inline void info(std::string_view m) { write(Level::Info, APP_TARGET, m); }

// Sinks receive records from info upwards. Each returns false when it cannot be added.
bool add_file_sink(const std::filesystem::path& file);
void add_stdout_sink();
// For tests: every record, formatted as "LEVEL target: message".
using Observer = std::function<void(Level, std::string_view target, std::string_view message)>;
void set_observer(Observer observer);
void reset_sinks();

std::string_view level_name(Level level);

}  // namespace kivo::log
