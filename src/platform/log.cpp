/*
 * Writes log records to process-wide sinks held in one mutex-guarded static: an optional observer,
 * appended files and standard output. write passes every record to the observer, then formats
 * records of Info level or more severe as "[date][time][target][LEVEL] message" and writes the
 * line to each file and to standard output, flushing after each write. The add functions and
 * reset_sinks change the sinks under the same lock.
 */
#include "platform/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

namespace kivo::log {
namespace {

struct Sinks {
  std::mutex mu;
  std::vector<std::unique_ptr<std::ofstream>> files;
  bool to_stdout = false;
  Observer observer;
};

Sinks& sinks() {
  static Sinks s;
  return s;
}

std::string timestamp() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t t = system_clock::to_time_t(now);
  // Milliseconds within the current second, e.g. 12345 ms since the epoch gives 345.
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[40];
  // The "][" in the middle of the format puts the date and the time in separate bracket pairs.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d][%02d:%02d:%02d.%03d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
  return buf;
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
  return "INFO";
}

void write(Level level, std::string_view target, std::string_view message) {
  auto& s = sinks();
  std::lock_guard lock(s.mu);
  if (s.observer) s.observer(level, target, message);
  // Levels compare by their numbers, Error 1 to Trace 5, so Debug and Trace records reach only the
  // observer.
  if (level > Level::Info) return;
  std::string line = "[" + timestamp() + "][" + std::string(target) + "][" + std::string(level_name(level)) +
                     "] " + std::string(message) + "\n";
  for (auto& f : s.files) {
    *f << line;
    f->flush();
  }
  if (s.to_stdout) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
}

bool add_file_sink(const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  auto out = std::make_unique<std::ofstream>(file, std::ios::app);
  // The sink is added only when the file opened for appending; a folder that could not be created
  // shows up as a failure here.
  if (!*out) return false;
  auto& s = sinks();
  std::lock_guard lock(s.mu);
  s.files.push_back(std::move(out));
  return true;
}

void add_stdout_sink() {
  auto& s = sinks();
  std::lock_guard lock(s.mu);
  s.to_stdout = true;
}

void set_observer(Observer observer) {
  auto& s = sinks();
  std::lock_guard lock(s.mu);
  s.observer = std::move(observer);
}

void reset_sinks() {
  auto& s = sinks();
  std::lock_guard lock(s.mu);
  s.files.clear();
  s.to_stdout = false;
  s.observer = nullptr;
}

}  // namespace kivo::log
