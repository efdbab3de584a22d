#pragma once
// The scripts that append records to the page's `__KIVO_ADDS__`. Small records go in one script; a
// large file's base64 text travels in parts of PUSH_PART_BYTES, one script each, so that no script
// keeps the shell or the page busy for long, and its record reaches the page with the list of parts
// as `dataBase64Parts` in place of `dataBase64` (joined, the text would hold the page up again).
#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kivo::shell {

// A file's base64 text longer than this reaches the page in parts of this size.
inline constexpr std::size_t PUSH_PART_BYTES = 1u << 20;

// One part of a push: the record among the pushed ones, and the offset in its base64 text.
struct PushPart {
  std::size_t record;
  std::size_t offset;
};

// Whether the record's file travels in parts.
bool travels_in_parts(const nlohmann::json& record);
// The parts of the records' large files, in order.
std::vector<PushPart> push_parts(const std::vector<nlohmann::json>& records);
// The script that hands the page one part; the first starts the page's list of parts afresh.
std::string push_part_script(const std::vector<nlohmann::json>& records, const PushPart& part, bool first);
// The script that appends the records, after `parts` parts of their large files. Files whose parts
// did not all reach the page that runs it (it was reloaded meanwhile) are left out; its value is then
// false.
std::string push_records_script(const std::vector<nlohmann::json>& records, std::size_t parts);

// Every script of a push, to be evaluated in order.
std::vector<std::string> pending_adds_push_scripts(const std::vector<nlohmann::json>& records);

}  // namespace kivo::shell
