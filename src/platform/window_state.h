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

// The smallest size a restored window gets (a window's own minimum may be larger).
inline constexpr int RESTORED_MIN_WIDTH = 320;
inline constexpr int RESTORED_MIN_HEIGHT = 240;

// `g` fitted into `area`: a size no larger than the area and no smaller than the restored minimum, and
// a position that keeps the whole window inside the area (at the area's left or top edge where the
// window is as wide or as high as the area).
WindowGeometry fit_to_work_area(WindowGeometry g, const ScreenArea& area);

class WindowStateStore {
 public:
  WindowStateStore(WindowStateConfig config, std::filesystem::path file);

  // Applies the stored state of the window (only the parts in `flags` and in the configured flags),
  // with size and position fitted into the work area of the monitor at the stored position; when no
  // work area can be had, neither is applied.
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
