// The merge of Kivo's keys into an engine settings file of any content, with the log folder's path
// as a quoted value. Input: a length byte, that many bytes of a folder name, then the file's text.
//   - a second merge changes nothing;
//   - every line that sets none of Kivo's keys is kept, in order;
//   - each of Kivo's keys is set by exactly one line, which the engine's reader reads back as the
//     value Kivo meant (the path's text, nothing cut off, no line added).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/engine_profile.h"
#include "engine/ini_merge.h"
#include "engine/path_text.h"
#include "platform/common/text.h"
#include "qt_ini_reader.h"

namespace {

using kivo::engine::IniSetting;

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "ini_merge: %s\n%s\n", what, detail.c_str());
  std::abort();
}

bool sets_key(std::string_view line, std::string_view key) {
  const auto rest = kivo::platform::trim_start_unicode_space(line);
  return rest.size() > key.size() && rest.starts_with(key) && rest[key.size()] == '=';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t n = std::min<std::size_t>(data[0] % 64, input.size());
  const std::string folder(input.substr(0, n));
  const std::string_view text = input.substr(n);

  // The data folder is absolute in every start; its name may hold anything a file system allows.
  const std::filesystem::path data_dir = "/" + folder;
  const std::filesystem::path profile = data_dir / "engine-profile";
  const auto settings = kivo::engine::engine_ini_settings(profile, {"kivo", "@ByteArray(c2FsdA==:a2V5)"}, {});
  const auto& defaults = kivo::engine::ENGINE_INI_DEFAULTS;

  const std::string once = kivo::engine::merge_ini_text(text, settings, defaults);
  const std::string twice = kivo::engine::merge_ini_text(once, settings, defaults);
  if (twice != once) fail("a second merge changed the file", "first:\n" + once + "\nsecond:\n" + twice);

  const auto entries = kivo::engine::split_ini_key(settings);
  const auto before = kivo::engine::split_ini_lines(text);
  const auto after = kivo::engine::split_ini_lines(once);
  auto ours = [&](const std::string& line) {
    return std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return sets_key(line, e.key); });
  };

  // Other lines stay, in their order.
  std::size_t at = 0;
  for (const auto& line : before) {
    if (ours(line)) continue;
    while (at < after.size() && after[at] != line) ++at;
    if (at == after.size()) fail("a line was lost", line);
    ++at;
  }

  for (const auto& e : entries) {
    const auto n = std::count_if(after.begin(), after.end(), [&](const auto& l) { return sets_key(l, e.key); });
    if (n != 1) fail("a key is not set by exactly one line", e.key);
  }

  // The log folder's value reads back as the path's text.
  const std::string logs_key = "FileLogger\\Path";
  const auto line = std::find_if(after.begin(), after.end(), [&](const auto& l) { return sets_key(l, logs_key); });
  const auto value = kivo::fuzz::qt_ini_line_value(*line);
  if (!value) fail("the reader ends the line elsewhere", *line);
  const auto read = kivo::fuzz::qt_ini_unescape(*value);
  if (!read) fail("the reader makes a list of the value", *line);
  const std::string expected = kivo::engine::path_to_forward_slashes(profile.parent_path() / "logs");
  const auto meant = kivo::fuzz::utf16_of(kivo::platform::utf8_code_points(expected));
  if (*read != meant) {
    std::string units;
    for (const auto* s : {&*read, &meant}) {
      for (const char16_t u : *s) units += std::to_string(static_cast<unsigned>(u)) + " ";
      units += "\n";
    }
    fail("the value reads back changed", *line + "\nread, then meant:\n" + units);
  }
  return 0;
}
