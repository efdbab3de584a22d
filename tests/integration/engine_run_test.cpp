// The real engine started by start_engine: served page, API, shutdown, settings kept across starts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <regex>

#include "integration/engine_test_support.h"

namespace kivo::test {
namespace {

TEST_F(RealEngineTest, ServesOurPageToTheSignedInShellAndQuitsOnRequest) {
  start(first);
  const auto page = api_get("/");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, read_text(fs::path(KIVO_BUILD_DIR) / "webui" / "private" / "index.html"));

  const auto version = api_get("/api/v2/app/version");
  EXPECT_EQ(version.status, 200);
  EXPECT_TRUE(version.body.starts_with("v")) << version.body;
  EXPECT_TRUE(
      eventually([&] { return fs::exists(data_root() / "logs" / "qbittorrent.log"); }, std::chrono::seconds(5)));

  EXPECT_TRUE(shut_down(first));
  EXPECT_EQ(first.child->try_wait(), 0);
}

TEST_F(RealEngineTest, PreferenceChangedThroughApiSurvivesQuitAndNextStart) {
  start(first);
  const auto set = api_post("/api/v2/app/setPreferences", {{"json", R"({"max_active_downloads":7})"}});
  ASSERT_EQ(set.status, 200) << set.body;
  ASSERT_TRUE(shut_down(first));

  const fs::path conf = profile() / "Kivo" / "config" / "Kivo.conf";
  const std::regex saved(R"((^|\n)Session\\MaxActiveDownloads=7\n)");
  EXPECT_TRUE(std::regex_search(read_text(conf), saved)) << read_text(conf);

  start(second);
  EXPECT_TRUE(std::regex_search(read_text(conf), saved)) << read_text(conf);
  const auto prefs = api_get("/api/v2/app/preferences");
  EXPECT_NE(prefs.body.find("\"max_active_downloads\":7"), std::string::npos) << prefs.body;
  EXPECT_TRUE(shut_down(second));
}

// A profile that holds a refused legal notice, and a terminal on the engine's input and output (Kivo
// started from a terminal): the engine would stop at the notice and ask.
TEST_F(RealEngineTest, ARefusedLegalNoticeDoesNotStopTheEngine) {
  // A profile the engine has run on: the shell's settings file is a link to the engine's.
  write_text(profile() / "qBittorrent" / "config" / "qBittorrent.conf",
             "[LegalNotice]\nAccepted=false\n\n[Preferences]\nGeneral\\Locale=en\n");
  fs::create_directories(profile() / "Kivo" / "config");
  fs::create_symlink("../../qBittorrent/config/qBittorrent.conf", profile() / "Kivo" / "config" / "Kivo.conf");
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  const int saved_input = dup(0), saved_output = dup(1);
  dup2(terminal, 0);
  dup2(terminal, 1);
  first = engine::start_engine(app);
  dup2(saved_input, 0);
  dup2(saved_output, 1);
  close(saved_input);
  close(saved_output);
  close(terminal);
  ASSERT_TRUE(first.child && first.credential);
  ASSERT_TRUE(engine::wait_for_port(8384, std::chrono::seconds(15))) << "the engine stopped at the notice";
  auto signed_in = engine::sign_in_to_engine(first.base_url, *first.credential);
  ASSERT_TRUE(signed_in) << signed_in.error();
  session = *signed_in;
  const std::string conf = read_text(profile() / "qBittorrent" / "config" / "qBittorrent.conf");
  EXPECT_NE(conf.find("[LegalNotice]\nAccepted=true\n"), std::string::npos) << conf;
  EXPECT_EQ(conf.find("Accepted=false"), std::string::npos) << conf;
  EXPECT_NE(conf.find("General\\Locale=en"), std::string::npos) << conf;
  EXPECT_TRUE(shut_down(first));
  close(master);
}

// Whoever else reaches the port gets nothing without the login: no program can be made to run on
// completion, no page, no shutdown.
TEST_F(RealEngineTest, ClientsWithoutTheLoginAreRefused) {
  start(first);
  const auto set = http_post(std::string(ENGINE_URL) + "/api/v2/app/setPreferences",
                             {{"json", R"({"autorun_enabled":true,"autorun_program":"touch /tmp/kivo-owned"})"}});
  EXPECT_EQ(set.status, 403);
  EXPECT_EQ(http_get(std::string(ENGINE_URL) + "/api/v2/app/version").status, 403);
  const auto prefs = nlohmann::json::parse(api_get("/api/v2/app/preferences").body, nullptr, false);
  ASSERT_TRUE(prefs.is_object());
  EXPECT_EQ(prefs.value("autorun_enabled", true), false);
  engine::request_engine_shutdown();
  EXPECT_FALSE(eventually([&] { return first.child->try_wait().has_value(); }, std::chrono::seconds(2)));
  EXPECT_TRUE(shut_down(first));
}

// Each start has its own password: the one of the start before no longer signs in. The user's
// scripts find the current one in a file only the user can read.
TEST_F(RealEngineTest, EveryStartHasANewPasswordInAPrivateFile) {
  const fs::path file = env_runtime_dir() / engine::ENGINE_CREDENTIAL_FILE;
  start(first);
  const auto written = nlohmann::json::parse(read_text(file), nullptr, false);
  EXPECT_EQ(written.value("password", ""), first.credential->password);
  EXPECT_EQ(written.value("username", ""), "kivo");
  EXPECT_EQ(written.value("url", ""), "http://127.0.0.1:8384");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(shut_down(first));

  start(second);
  EXPECT_NE(second.credential->password, first.credential->password);
  EXPECT_FALSE(engine::sign_in_to_engine(second.base_url, *first.credential));
  EXPECT_TRUE(engine::sign_in_to_engine(second.base_url, *second.credential));
  EXPECT_EQ(nlohmann::json::parse(read_text(file), nullptr, false).value("password", ""), second.credential->password);
  EXPECT_TRUE(shut_down(second));
}

}  // namespace
}  // namespace kivo::test
