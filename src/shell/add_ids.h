#pragma once
// The ids of pending adds, by which the page acknowledges the records it has: each record's "id",
// unlike that of any other record of this run or another. Ids of one source sort in the order they
// were made, and a later run's after an earlier's, so records kept on disk come back in arrival order.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kivo::shell {

// The longest id taken.
inline constexpr std::size_t ADD_ID_LIMIT = 64;

// Letters, digits and "-", at most ADD_ID_LIMIT: also usable as a file name.
bool usable_add_id(std::string_view id);

// The record's id, or the empty text when it has none that may be used.
std::string pending_add_id(const nlohmann::json& record);

// The ids of an acknowledgement's payload: the clock, a colon, the ids apart by commas.
std::vector<std::string> acknowledged_ids(std::string_view payload);

// Makes ids; any thread may ask.
class AddIds {
 public:
  AddIds();
  std::string next();
  // Gives the record a new id when it has none that may be used.
  void give(nlohmann::json& record);
  // Whether this source made the id.
  bool made(std::string_view id) const;

 private:
  std::string prefix_;  // the time the source was made and a random part
  std::atomic<std::uint64_t> made_{0};
};

}  // namespace kivo::shell
