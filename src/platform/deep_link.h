#pragma once
// URL-scheme registration for the current user: Kivo becomes the handler of "<scheme>:" links (on
// Linux an XDG .desktop handler for x-scheme-handler/<scheme>, made the user's default).
#include <string>
#include <vector>

#include "platform/result.h"

namespace kivo::platform {

struct DeepLinkConfig {
  std::vector<std::string> schemes;  // registered when the service starts
};

class DeepLink {
 public:
  virtual ~DeepLink() = default;
  virtual Result<void> register_url_scheme(const std::string& scheme) = 0;
};

}  // namespace kivo::platform
