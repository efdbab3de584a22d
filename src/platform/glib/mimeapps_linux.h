#pragma once
// The user's default applications in $XDG_CONFIG_HOME/mimeapps.list (internal to the Linux platform code),
// shared by the deep-link service and the associations.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/result.h"

namespace kivo::platform {

// The file as it stands, known to load as a key file.
struct MimeApps {
  std::filesystem::path file;
  std::string text;  // empty when there is no file yet
};

// The user's file; an empty one when there is none. A file that cannot be read or does not load as a
// key file is an error and a logged warning, and must be left as it is: writing back what loaded of
// it would lose the rest.
Result<MimeApps> load_mimeapps();

// The default application of `type`, if the file names one.
std::optional<std::string> default_application(const MimeApps& mimeapps, const std::string& type);

// Makes `desktop_id` the default application of each type. Every other line of the file stays as it
// is, byte for byte; a file that already says so is not rewritten.
Result<void> set_default_applications(MimeApps& mimeapps, const std::vector<std::string>& types,
                                      const std::string& desktop_id);

}  // namespace kivo::platform
