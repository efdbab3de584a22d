#pragma once
// The records of torrents to add, made from a start's arguments: {"kind":"url","url":…} for a link,
// {"dataBase64":…,"kind":"file","name":…} for a .torrent file, read whole.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kivo::shell {

// The record for one argument: {"kind":"url","url":…} for a magnet:, http:// or https:// link,
// {"dataBase64":…,"kind":"file","name":…} for a readable regular file ending in ".torrent" (any case,
// links followed, at most arguments::PENDING_ADD_FILE_LIMIT bytes; a FIFO or device is never waited on),
// none for anything else.
std::optional<nlohmann::json> pending_add_for_argument(const std::string& arg);

// The records for every argument after the first (the program path), in order.
std::vector<nlohmann::json> pending_adds_from_arguments(const std::vector<std::string>& args);

// The records for each of `args`, in order (no program path among them).
std::vector<nlohmann::json> pending_adds_for_arguments(const std::vector<std::string>& args);

// A record of one of the two forms above (with any other keys, an id among them).
bool is_pending_add(const nlohmann::json& record);

// A record as JSON text; text that is not UTF-8 (an odd argument) is replaced rather than failing.
std::string pending_add_text(const nlohmann::json& records);

}  // namespace kivo::shell
