#pragma once
// Temporary folders and a private HOME / XDG environment for engine host tests.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/app_location.h"
#include "platform/log.h"

namespace kivo::test {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    // Short, so that socket paths inside an engine profile stay within the system's limit.
    std::random_device rd;
    std::mt19937_64 gen((static_cast<std::uint64_t>(rd()) << 32) ^ rd());
    char name[32];
    do {
      std::snprintf(name, sizeof name, "kq-%012llx", static_cast<unsigned long long>(gen() & 0xffffffffffffULL));
      path_ = fs::temp_directory_path() / name;
    } while (!fs::create_directory(path_));
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const fs::path& p) const { return path_ / p; }

 private:
  fs::path path_;
};

inline void write_text(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

inline std::string read_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `f` in a child process that may not write files larger than `bytes` (a disk that fills up
// while the file is written); waits for it.
template <class F>
void with_file_size_limit(std::size_t bytes, F f) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    setrlimit(RLIMIT_FSIZE, &limit);
    f();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

// Collects the log records written while it lives, as "LEVEL message".
class LogCapture {
 public:
  LogCapture() {
    log::set_observer([this](log::Level level, std::string_view, std::string_view message) {
      records.push_back(std::string(log::level_name(level)) + " " + std::string(message));
    });
  }
  ~LogCapture() { log::set_observer(nullptr); }
  std::vector<std::string> records;
};

// A fixture with its own HOME and XDG folders under one temporary folder, and an application
// location inside it ("app/kivo", resources in "app").
class EngineHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [variable, folder] : {std::pair{"HOME", "home"},
                                           {"XDG_DATA_HOME", "data"},
                                           {"XDG_STATE_HOME", "state"},
                                           {"XDG_CONFIG_HOME", "config"},
                                           {"XDG_CACHE_HOME", "cache"},
                                           {"XDG_RUNTIME_DIR", "runtime"}}) {
      fs::create_directories(tmp / folder);
      setenv(variable, (tmp / folder).c_str(), 1);
    }
    fs::permissions(tmp / "runtime", fs::perms::owner_all);
    fs::create_directories(tmp / "app");
    app.exe_path = tmp / "app" / "kivo";
    app.resource_dir = tmp / "app";
  }

  fs::path data_root() const { return tmp / "data" / "app.kivo.desktop"; }
  fs::path env_runtime_dir() const { return tmp / "runtime"; }

  TempDir tmp;
  engine::AppLocation app;
};

}  // namespace kivo::test
