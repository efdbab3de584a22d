#pragma once
// Torrents made from a file or folder on this computer: hybrid (v1 and v2 metadata), the piece size
// chosen by the library, for the engine to seed from where the data lies.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace kivo::shell {

struct TorrentSource {
  std::filesystem::path path;  // absolute
  // Tracker URLs joined with "|"; an empty entry starts the next tier (the engine's own form).
  std::string trackers;
  bool is_private = false;
};

struct TrackerEntry {
  std::string url;
  int tier = 0;
};

struct MadeTorrent {
  std::string name;                 // the source's own name
  std::filesystem::path save_path;  // the source's parent folder
  std::string bytes;                // the bencoded .torrent
};

// The trimmed URLs with their tiers.
std::vector<TrackerEntry> tracker_tiers(std::string_view trackers);

// The page's request: {"sourcePath": text, "trackers": text, "private": boolean}.
Result<TorrentSource> parse_torrent_source(std::string_view json);

// Hashes the source and builds the torrent. Blocks for as long as reading the data takes.
Result<MadeTorrent> make_torrent(const TorrentSource& source);

}  // namespace kivo::shell
