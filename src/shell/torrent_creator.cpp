/*
 * Turns the page's JSON request into a TorrentSource, splits its tracker text into tiered URLs,
 * and builds a hashed, bencoded torrent for that file or folder. parse_torrent_source normalizes
 * and checks the path. make_torrent then feeds tracker_tiers into a libtorrent create_torrent and
 * hashes the data relative to the source's parent folder. It also returns that folder as the save
 * path, so the engine finds the data where it already lies. Failures come back as Result errors,
 * including those libtorrent throws.
 */
#include "shell/torrent_creator.h"

#include <exception>
#include <iterator>
#include <system_error>

#include <libtorrent/bencode.hpp>
#include <libtorrent/create_torrent.hpp>
#include <libtorrent/file_storage.hpp>
#include <nlohmann/json.hpp>

#include "platform/common/text.h"

namespace kivo::shell {

namespace fs = std::filesystem;
namespace lt = libtorrent;

// The text is read one '|'-separated entry at a time, and the loop runs while start <= size so a
// trailing '|' still yields a last empty entry. For example, "a|b||c" gives a and b at tier 0 and
// c at tier 1. Leading or repeated empty entries add no further tier, because the tier only
// advances when the last URL sits in the current tier.
std::vector<TrackerEntry> tracker_tiers(std::string_view trackers) {
  std::vector<TrackerEntry> out;
  int tier = 0;
  std::size_t start = 0;
  while (start <= trackers.size()) {
    const std::size_t bar = std::min(trackers.find('|', start), trackers.size());
    const std::string_view url = platform::trim_unicode_space(trackers.substr(start, bar - start));
    if (url.empty()) {
      // Only an empty entry between URLs separates tiers.
      if (!out.empty() && out.back().tier == tier) ++tier;
    } else {
      out.push_back({std::string(url), tier});
    }
    start = bar + 1;
  }
  return out;
}

Result<TorrentSource> parse_torrent_source(std::string_view json) {
  const auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return err("not a torrent request");
  const auto path = doc.find("sourcePath");
  if (path == doc.end() || !path->is_string()) return err("no source path");
  TorrentSource source;
  // lexically_normal folds "." and ".." without touching the disk: "/data/x/../album/" becomes
  // "/data/album/", which has no filename until the next step drops the trailing slash.
  source.path = fs::path(path->get<std::string>()).lexically_normal();
  // "/data/album/" names the folder "album".
  if (!source.path.has_filename()) source.path = source.path.parent_path();
  if (!source.path.is_absolute() || !source.path.has_filename()) return err("the source is not an absolute path");
  if (const auto t = doc.find("trackers"); t != doc.end() && t->is_string()) source.trackers = t->get<std::string>();
  if (const auto p = doc.find("private"); p != doc.end() && p->is_boolean()) source.is_private = p->get<bool>();
  return source;
}

Result<MadeTorrent> make_torrent(const TorrentSource& source) {
  std::error_code ec;
  if (!fs::exists(source.path, ec)) return err("the source does not exist: " + source.path.string());
  try {
    lt::file_storage files;
    lt::add_files(files, source.path.string());
    if (files.num_files() == 0) return err("the source holds no files");
    lt::create_torrent torrent(files);  // no flags: v1 and v2 metadata, the library's piece size
    for (const auto& t : tracker_tiers(source.trackers)) torrent.add_tracker(t.url, t.tier);
    torrent.set_priv(source.is_private);
    torrent.set_creator("Kivo");
    const fs::path parent = source.path.parent_path();
    lt::error_code hash_error;
    // Paths inside the torrent begin with the source's own name, so hashing reads them from the
    // parent folder.
    lt::set_piece_hashes(torrent, parent.string(), hash_error);
    if (hash_error) return err("cannot read the source: " + hash_error.message());
    MadeTorrent made;
    lt::bencode(std::back_inserter(made.bytes), torrent.generate());
    made.name = source.path.filename().string();
    made.save_path = parent;
    return made;
  } catch (const std::exception& e) {
    // The library reports some failures (an unreadable folder, a file that changed) by throwing.
    return err(std::string("cannot make the torrent: ") + e.what());
  }
}

}  // namespace kivo::shell
