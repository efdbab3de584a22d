#pragma once
// Points HOME and the XDG folders at a fresh temporary folder, so what a target's commands write
// (settings, logs, plugin files) stays out of the user's own folders; removed when the process ends normally.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace kivo::fuzz {

inline void use_private_home() {
  static const std::filesystem::path root = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kivo-fuzz-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    const std::filesystem::path r = tmpl;
    for (const char* v :
         {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"}) {
      const auto dir = r / v;
      std::filesystem::create_directories(dir);
      // Closed to others, as a session's runtime folder must be to be used.
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
      ::setenv(v, dir.c_str(), 1);
    }
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(root, ec);
    });
    return r;
  }();
  (void)root;
}

}  // namespace kivo::fuzz
