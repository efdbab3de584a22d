// Moving the data folder: a profile the real engine has used, torrents included, moves along.
#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "engine/data_location.h"
#include "engine/profile_migration.h"
#include "integration/engine_test_support.h"

namespace kivo::test {
namespace {

// The hashes of the engine's torrents; empty when it does not answer.
std::vector<std::string> torrent_hashes(const RealEngineTest& t) {
  const auto reply = t.api_get("/api/v2/torrents/info");
  std::vector<std::string> out;
  const auto list = nlohmann::json::parse(reply.body, nullptr, false);
  if (!list.is_array()) return out;
  for (const auto& t : list) out.push_back(t.value("hash", ""));
  return out;
}

TEST_F(RealEngineTest, MovedDataFolderTakesTheUsedProfileWithItsTorrents) {
  const fs::path payload = tmp / "payload" / "hello.txt";
  write_text(payload, "hello from a migrated torrent\n");
  const fs::path torrent = tmp / "hello.torrent";
  const std::string make = "mktorrent -p -o '" + torrent.string() + "' '" + payload.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(make.c_str()), 0);

  start(first);
  const auto added =
      api_post("/api/v2/torrents/add", {{"savepath", payload.parent_path().string()}, {"paused", "true"}},
               {{"torrents", torrent}});
  ASSERT_EQ(added.status, 200) << added.body;
  std::vector<std::string> hashes;
  ASSERT_TRUE(eventually([&] { return (hashes = torrent_hashes(*this)).size() == 1; }, std::chrono::seconds(10)));
  const fs::path backup = profile() / "qBittorrent" / "data" / "BT_backup" / (hashes[0] + ".torrent");
  const fs::path resume = fs::path(backup).replace_extension(".fastresume");
  ASSERT_TRUE(eventually([&] { return fs::exists(backup) && fs::exists(resume); }, std::chrono::seconds(10)));

  // The page's change of folder: the engine is shut down, its profile copied, the folder stored.
  const fs::path moved = tmp / "moved data";
  int restarts = 0;
  ASSERT_TRUE(engine::set_data_dir_and_restart(
                  "  " + moved.string() + "\n", [&] { EXPECT_TRUE(shut_down(first)); }, [&] { ++restarts; }, app)
                  .ok());
  EXPECT_EQ(restarts, 1);

  // The next start, as setup_app runs it: nothing left to copy.
  const fs::path root = engine::default_data_root(app).value();
  const fs::path data = engine::effective_data_dir(app).value();
  ASSERT_EQ(data, moved);
  EXPECT_TRUE(engine::migrate_engine_profile(root, data));
  EXPECT_TRUE(fs::is_directory(moved / "engine-profile" / "qBittorrent" / "data" / "BT_backup"));
  EXPECT_FALSE(fs::exists(moved / "engine-profile.migrating"));
  EXPECT_TRUE(fs::exists(backup)) << "the source profile stays";

  start(second);
  EXPECT_TRUE(eventually([&] { return torrent_hashes(*this) == hashes; }, std::chrono::seconds(10)));
  EXPECT_TRUE(fs::is_symlink(moved / "engine-profile" / "Kivo" / "config" / "Kivo.conf"));
  EXPECT_TRUE(shut_down(second));
  EXPECT_TRUE(fs::exists(moved / "engine-profile" / "qBittorrent" / "data" / "BT_backup" / (hashes[0] + ".torrent")));
}

}  // namespace
}  // namespace kivo::test
