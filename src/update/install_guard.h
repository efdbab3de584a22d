#pragma once
// One installation at a time in the process: two would write into the program folder together.
#include <atomic>

namespace kivo::update {

inline constexpr const char* INSTALL_RUNNING_ERROR = "an update is already being installed";

class InstallGuard {
 public:
  // Takes the process-wide flag; `held()` is false when another installation has it.
  InstallGuard() : held_(!running().exchange(true)) {}
  ~InstallGuard() {
    if (held_) running().store(false);
  }
  InstallGuard(const InstallGuard&) = delete;
  InstallGuard& operator=(const InstallGuard&) = delete;
  bool held() const { return held_; }
  // The installation ends the process: the flag stays taken until then, or until `release_kept`.
  void hold_until_exit() { held_ = false; }
  // For a restart that came back without ending the process: another installation may run.
  static void release_kept() { running().store(false); }

 private:
  static std::atomic<bool>& running() {
    static std::atomic<bool> flag{false};
    return flag;
  }
  bool held_;
};

}  // namespace kivo::update
