/*
 * Tests three steps of the torrent creator: splitting a tracker list into tiers, reading the
 * page's JSON request into a source, and building a hybrid torrent from a file or folder. Each
 * built torrent is parsed back with libtorrent to check its name, private flag, files and
 * trackers.
 */
#include "shell/torrent_creator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <libtorrent/announce_entry.hpp>
#include <libtorrent/torrent_info.hpp>

namespace kivo::shell {
namespace {

namespace fs = std::filesystem;
namespace lt = libtorrent;

// A single bar separates trackers of one tier, and a run of empty segments starts the next tier,
// e.g. a||b|c gives a in tier 0 and b, c in tier 1. Leading and trailing bars and spaces around a
// URL are dropped.
TEST(TrackerTiers, Cases) {
  const struct {
    std::string text;
    std::vector<std::pair<std::string, int>> tiers;
  } cases[] = {
      {"", {}},
      {"|| ", {}},
      {"udp://a:6969/announce", {{"udp://a:6969/announce", 0}}},
      {" http://a/announce | http://b/announce ", {{"http://a/announce", 0}, {"http://b/announce", 0}}},
      {"http://a||http://b|http://c", {{"http://a", 0}, {"http://b", 1}, {"http://c", 1}}},
      {"|http://a|||http://b|", {{"http://a", 0}, {"http://b", 1}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, int>> got;
    for (const auto& t : tracker_tiers(c.text)) got.emplace_back(t.url, t.tier);
    EXPECT_EQ(got, c.tiers) << c.text;
  }
}

TEST(ParseTorrentSource, ReadsThePageRequest) {
  // The trailing slash and, below, the dot segments are removed lexically, and fields left out
  // default to no trackers and a public torrent.
  const auto s = parse_torrent_source(R"({"sourcePath":"/data/album/","trackers":"a|b","private":true})");
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->path, fs::path("/data/album"));
  EXPECT_EQ(s->trackers, "a|b");
  EXPECT_TRUE(s->is_private);
  const auto bare = parse_torrent_source(R"({"sourcePath":"/data/./x/../file.bin"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->path, fs::path("/data/file.bin"));
  EXPECT_EQ(bare->trackers, "");
  EXPECT_FALSE(bare->is_private);
}

TEST(ParseTorrentSource, RefusesWhatNamesNoAbsolutePath) {
  // Each input lacks a usable absolute path: bad JSON, a non-object, a missing, non-string or
  // empty sourcePath, a relative path, or the root itself.
  for (const char* json : {"", "[]", "{", R"({"trackers":"a"})", R"({"sourcePath":3})", R"({"sourcePath":""})",
                           R"({"sourcePath":"relative/folder"})", R"({"sourcePath":"/"})"}) {
    EXPECT_FALSE(parse_torrent_source(json)) << json;
  }
}

class MakeTorrent : public ::testing::Test {
 protected:
  void SetUp() override {
    // A random suffix keeps concurrent runs from sharing one directory.
    tmp_ = fs::temp_directory_path() / ("kivo-creator-" + std::to_string(std::random_device{}()));
    fs::create_directories(tmp_);
  }
  void TearDown() override { fs::remove_all(tmp_); }

  void write(const fs::path& rel, std::size_t size) {
    fs::create_directories((tmp_ / rel).parent_path());
    std::ofstream out(tmp_ / rel, std::ios::binary);
    // The bytes depend on the index and the path length, so files of the same size at paths of
    // different length hold different bytes.
    for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>((i * 31 + rel.string().size()) & 0xff));
  }

  static lt::torrent_info read_back(const MadeTorrent& made) {
    return lt::torrent_info(lt::span<const char>(made.bytes.data(), static_cast<std::ptrdiff_t>(made.bytes.size())),
                            lt::from_span);
  }

  fs::path tmp_;
};

TEST_F(MakeTorrent, FolderBecomesAHybridTorrentWithItsTrackersAndFlag) {
  write("Album/one.bin", 70000);
  write("Album/disc 2/two.bin", 1000);
  write("Album/three.txt", 5);
  // The two bar-separated trackers share tier 0, and the last field makes the torrent private.
  const auto made = make_torrent({tmp_ / "Album", "udp://a.example:6969/announce|http://b.example/announce", true});
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->name, "Album");
  // The save path is the folder's parent, so the torrent's name is the folder itself.
  EXPECT_EQ(made->save_path, tmp_);
  const auto info = read_back(*made);
  EXPECT_EQ(info.name(), "Album");
  EXPECT_TRUE(info.priv());
  EXPECT_TRUE(info.info_hashes().has_v1());
  EXPECT_TRUE(info.info_hashes().has_v2());
  std::vector<std::pair<std::string, std::int64_t>> files;
  // Pad files inserted by the hybrid layout are skipped, so only the written files are compared.
  for (auto f : info.files().file_range()) {
    if (!info.files().pad_file_at(f)) files.emplace_back(info.files().file_path(f), info.files().file_size(f));
  }
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::pair<std::string, std::int64_t>>{
                       {"Album/disc 2/two.bin", 1000}, {"Album/one.bin", 70000}, {"Album/three.txt", 5}}));
  std::vector<std::pair<std::string, int>> trackers;
  for (const auto& t : info.trackers()) trackers.emplace_back(t.url, t.tier);
  // The library shuffles the trackers of a tier when it reads a torrent.
  std::sort(trackers.begin(), trackers.end());
  EXPECT_EQ(trackers, (std::vector<std::pair<std::string, int>>{{"http://b.example/announce", 0},
                                                                {"udp://a.example:6969/announce", 0}}));
}

TEST_F(MakeTorrent, SingleFileIsPublicWithoutTrackers) {
  write("movie.mkv", 40000);
  const auto made = make_torrent({tmp_ / "movie.mkv", "", false});
  ASSERT_TRUE(made) << made.error();
  const auto info = read_back(*made);
  EXPECT_EQ(info.name(), "movie.mkv");
  EXPECT_FALSE(info.priv());
  EXPECT_TRUE(info.trackers().empty());
  EXPECT_EQ(info.num_files(), 1);
}

TEST_F(MakeTorrent, MissingOrEmptySourceFails) {
  fs::create_directories(tmp_ / "empty");
  // A path that does not exist and a folder with no files both fail.
  for (const auto& source : {tmp_ / "gone", tmp_ / "empty"}) {
    const auto made = make_torrent({source, "", false});
    EXPECT_FALSE(made) << source;
  }
}

}  // namespace
}  // namespace kivo::shell
