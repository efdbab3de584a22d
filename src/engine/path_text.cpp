/*
 * Gives path text with "/" separators; replacing backslashes first turns a "\\?\" prefix into
 * "//?/", which the loop then strips.
 */
#include "engine/path_text.h"

#include <algorithm>

#include "platform/common/text.h"

namespace kivo::engine {

std::string path_to_forward_slashes(const std::filesystem::path& path) {
  std::string text = platform::lossy_utf8(path.string());
  std::replace(text.begin(), text.end(), '\\', '/');
  while (text.starts_with("//?/")) text.erase(0, 4);
  return text;
}

}  // namespace kivo::engine
