#pragma once
// Start with the system: an entry that starts the running executable with the configured launch
// arguments when the user signs in (on Linux an XDG autostart .desktop file in
// $XDG_CONFIG_HOME/autostart).
#include <string>
#include <vector>

#include "platform/result.h"

namespace kivo::platform {

struct AutostartConfig {
  std::vector<std::string> launch_args;
};

class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual Result<void> enable() = 0;
  virtual Result<void> disable() = 0;
  virtual Result<bool> is_enabled() = 0;
};

}  // namespace kivo::platform
