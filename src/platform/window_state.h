#pragma once
// Window-state persistence: size, position and flags of each window, stored at exit in
// `.window-state.json` in the per-user config folder of the identifier and restored on request
// (before the first show). Windows in `denylist` are never stored or restored.
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/window.h"

namespace kivo::platform {

struct WindowStateConfig {
  unsigned flags = STATE_ALL;
  std::vector<std::string> denylist;
  bool skip_initial_state = false;
  std::string filename = ".window-state.json";
};

class WindowStateStore {
 public:
  WindowStateStore(WindowStateConfig config, std::filesystem::path file);

  // Applies the stored state of the window (only the parts in `flags` and in the configured flags).
  Result<void> restore_state(Window& window, unsigned flags);
  // Records the window's current state in memory.
  Result<void> record(Window& window);
  // Writes every recorded window to the file, in one step.
  Result<void> save() const;
  const std::filesystem::path& file() const { return file_; }

 private:
  void load();
  bool denied(const std::string& label) const;

  WindowStateConfig config_;
  std::filesystem::path file_;
  mutable std::mutex mu_;
  std::map<std::string, WindowGeometry> states_;
  mutable bool unreadable_ = false;  // the file is there but did not read; kept beside at the next save
};

}  // namespace kivo::platform
