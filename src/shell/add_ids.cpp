/*
 * Checks, reads and makes the ids of pending adds. An id is usable only when it is non-empty, at
 * most ADD_ID_LIMIT characters, and made of ASCII letters, digits and dashes. AddIds builds ids
 * from one per-instance prefix (the start time plus random hex) and a running counter.
 */
#include "shell/add_ids.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

#include "platform/common/random.h"

namespace kivo::shell {

bool usable_add_id(std::string_view id) {
  return !id.empty() && id.size() <= ADD_ID_LIMIT &&
         std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

std::string pending_add_id(const nlohmann::json& record) {
  if (!record.is_object()) return {};
  const auto it = record.find("id");
  if (it == record.end() || !it->is_string() || !usable_add_id(it->get_ref<const std::string&>())) return {};
  return it->get<std::string>();
}

// Only the text after the first colon is read, split on commas. Pieces that are not usable ids are
// dropped. No colon yields no ids, so "ack:a1,,b-2" gives {"a1", "b-2"}.
std::vector<std::string> acknowledged_ids(std::string_view payload) {
  std::vector<std::string> ids;
  const auto colon = payload.find(':');
  if (colon == std::string_view::npos) return ids;
  std::string_view rest = payload.substr(colon + 1);
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    const std::string_view id = rest.substr(0, comma);
    if (usable_add_id(id)) ids.emplace_back(id);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return ids;
}

AddIds::AddIds() {
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch());
  char time[17];
  // Sixteen hex digits plus the NUL fill the 17-byte buffer exactly.
  std::snprintf(time, sizeof time, "%016llx", static_cast<unsigned long long>(micros.count()));
  prefix_ = time + platform::random_hex(4);
}

std::string AddIds::next() {
  char count[24];
  // The count is pre-incremented, so the first id ends "-0000000001".
  std::snprintf(count, sizeof count, "%010llu", static_cast<unsigned long long>(++made_));
  return prefix_ + "-" + count;
}

bool AddIds::made(std::string_view id) const { return id.size() > prefix_.size() && id.starts_with(prefix_ + "-"); }

// A record that already holds a usable id keeps it; any other "id" is overwritten.
void AddIds::give(nlohmann::json& record) {
  if (pending_add_id(record).empty()) record["id"] = next();
}

}  // namespace kivo::shell
