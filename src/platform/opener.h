#pragma once
// Opening files, folders and links with the user's default application, and showing a file selected
// in the file manager (the parent folder is opened when the file manager cannot select it).
#include <filesystem>
#include <string>

#include "platform/result.h"

namespace kivo::platform {

class Opener {
 public:
  virtual ~Opener() = default;
  // A path (file or folder) or a URL ("https://...", "magnet:...").
  virtual Result<void> open_with_default_app(const std::string& path_or_url) = 0;
  virtual Result<void> reveal_in_file_manager(const std::filesystem::path& path) = 0;
};

}  // namespace kivo::platform
