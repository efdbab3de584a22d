#pragma once
// Whole-file reads and writes for the engine host's settings files.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace kivo::engine {

struct TextFile {
  bool exists = false;  // false: the file is absent and text is empty
  std::string text;
};

// Reads a file as UTF-8 text. Fails when it exists but cannot be read or is not valid UTF-8.
Result<TextFile> read_text_file(const std::filesystem::path& file);
// Creates or truncates the file and writes all of data (through a link, into its target).
Result<void> write_file(const std::filesystem::path& file, std::string_view data);

}  // namespace kivo::engine

namespace kivo::engine {
// The entry's metadata can be read, links followed (absent, dangling or inaccessible: false).
bool metadata_readable(const std::filesystem::path& path);
// A regular file, links followed.
bool is_regular_file_followed(const std::filesystem::path& path);
}  // namespace kivo::engine
