// Paths with characters that the engine's settings reader would change still reach it intact.
#include <gtest/gtest.h>

#include "integration/engine_test_support.h"

namespace kivo::test {
namespace {

TEST_F(RealEngineTest, InstallAndDataFoldersWithCommasSemicolonsAndNonAsciiNames) {
  // An installation in a folder of such a name: the engine adapter and the web interface.
  const fs::path install = tmp / "Kiv\xC3\xB6, app;1 \xF0\x9F\x98\x80";
  fs::create_directories(install / "engine");
  fs::copy_file(fs::path(KIVO_BUILD_DIR) / "engine" / "kivo-engine", install / "engine" / "kivo-engine");
  fs::copy(fs::path(KIVO_BUILD_DIR) / "webui", install / "webui", fs::copy_options::recursive);
  app.exe_path = install / "kivo";
  app.resource_dir = install;
  const fs::path data = tmp /
                        "d\xC3\xA4t\xC3\xA4"
                        "a1, x;y";
  write_text(data_root() / "kivo-config.json", nlohmann::json({{"dataDir", data.string()}}).dump());

  start(first);
  const auto page = api_get("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, read_text(install / "webui" / "private" / "index.html"));
  EXPECT_TRUE(eventually([&] { return fs::exists(data / "logs" / "qbittorrent.log"); }, std::chrono::seconds(5)));
  EXPECT_TRUE(shut_down(first));
  EXPECT_TRUE(fs::exists(data / "engine-profile" / "qBittorrent" / "config" / "qBittorrent.conf"));
}

}  // namespace
}  // namespace kivo::test
