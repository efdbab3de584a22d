// The real engine started by start_engine: served page, API, shutdown, settings kept across starts.
#include <gtest/gtest.h>

#include <regex>

#include "integration/engine_test_support.h"

namespace kivo::test {
namespace {

TEST_F(RealEngineTest, ServesOurPageWithoutLoginAndQuitsOnRequest) {
  start(first);
  const auto page = http_get(std::string(ENGINE_URL) + "/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, read_text(fs::path(KIVO_BUILD_DIR) / "webui" / "private" / "index.html"));

  const auto version = http_get(std::string(ENGINE_URL) + "/api/v2/app/version");
  EXPECT_EQ(version.status, 200);
  EXPECT_TRUE(version.body.starts_with("v")) << version.body;
  EXPECT_TRUE(eventually([&] { return fs::exists(data_root() / "logs" / "qbittorrent.log"); }, std::chrono::seconds(5)));

  EXPECT_TRUE(shut_down(first));
  EXPECT_EQ(first.child->try_wait(), 0);
}

TEST_F(RealEngineTest, PreferenceChangedThroughApiSurvivesQuitAndNextStart) {
  start(first);
  const auto set = http_post(std::string(ENGINE_URL) + "/api/v2/app/setPreferences",
                             {{"json", R"({"max_active_downloads":7})"}});
  ASSERT_EQ(set.status, 200) << set.body;
  ASSERT_TRUE(shut_down(first));

  const fs::path conf = profile() / "Kivo" / "config" / "Kivo.conf";
  const std::regex saved(R"((^|\n)Session\\MaxActiveDownloads=7\n)");
  EXPECT_TRUE(std::regex_search(read_text(conf), saved)) << read_text(conf);

  start(second);
  EXPECT_TRUE(std::regex_search(read_text(conf), saved)) << read_text(conf);
  const auto prefs = http_get(std::string(ENGINE_URL) + "/api/v2/app/preferences");
  EXPECT_NE(prefs.body.find("\"max_active_downloads\":7"), std::string::npos) << prefs.body;
  EXPECT_TRUE(shut_down(second));
}

}  // namespace
}  // namespace kivo::test
