#pragma once
// What the update tasks and commands answer: `UpdateStatus` for the page's callback (keys sorted)
// and `UpdateInfo` for the `check_update` command (keys in record order).
#include <cstdint>
#include <optional>
#include <string>

namespace kivo::update {

struct UpdateStatus {
  enum class Kind { Available, Latest, Error };
  Kind kind = Kind::Latest;
  std::string version;               // Available
  std::optional<std::string> notes;  // Available; null when the release has none
  std::string detail;                // Error

  static UpdateStatus available(std::string version, std::optional<std::string> notes);
  static UpdateStatus latest();
  static UpdateStatus error(std::string detail);
};

// Compact JSON with the keys in ascending order; invalid UTF-8 in a text is replaced, never thrown on.
std::string update_status_json(const UpdateStatus& status);

struct UpdateInfo {
  std::string version;               // offered
  std::string current;               // running
  std::optional<std::string> notes;  // null when the release has none
};

// {"version":…,"current":…,"notes":…} in that order, compact.
std::string serialize_update_info(const UpdateInfo& info);
// "null" when no newer release exists, else the serialized record.
std::string encode_check_update_result(const std::optional<UpdateInfo>& info);

// The reply scripts of the page-started tasks.
std::string update_result_script(const UpdateStatus& status);
std::string update_progress_script(std::optional<std::uint32_t> percent);

}  // namespace kivo::update
