#pragma once
// Desktop notifications. Permission is always granted on the desktop.
#include <string>

#include "platform/result.h"

namespace kivo::platform {

struct Notification {
  std::string title;
  std::string body;
};

class Notifications {
 public:
  virtual ~Notifications() = default;
  virtual bool is_permission_granted() = 0;
  // "granted" or "denied".
  virtual std::string request_permission() = 0;
  virtual Result<void> notify(const Notification& n) = 0;
};

}  // namespace kivo::platform
