/*
 * Tests what the shell does when a page finishes loading in window "main". Only a finished load of
 * the engine's own page gets the __KIVO_* globals script. The first such load also writes one
 * "[startup]" line and sets ctx_.ui_loaded_once. The fixture collects the startup lines through a
 * log observer, so each test can count them.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bridge/reply_script.h"
#include "engine/data_location.h"
#include "main_page_fixture.h"
#include "platform/log.h"
#include "shell/builtin_pages.h"
#include "shell/main_page.h"

namespace kivo::shell {
namespace {

class MainPageLoad : public MainPageTest {
 protected:
  void SetUp() override {
    MainPageTest::SetUp();
    log::set_observer([this](log::Level, std::string_view, std::string_view message) {
      // Only "[startup] " messages are kept, so other logging cannot change the counts the tests
      // check.
      if (message.starts_with("[startup] ")) startup_lines_.emplace_back(message);
    });
  }
  void TearDown() override {
    // The observer captures this, so it is removed before the fixture's own teardown and
    // destruction.
    log::set_observer(nullptr);
    MainPageTest::TearDown();
  }
  std::vector<std::string> startup_lines_;
};

TEST(InjectedGlobals, ScriptForm) {
  // The version and the data folder come out as quoted script strings, with the quote in the
  // folder name escaped, and the portable flag as a bare literal. The plugin list and the refusal
  // are inserted just as given, since they are already JSON text.
  EXPECT_EQ(injected_globals_script("0.3.45", false, "/home/u/\"data\"", "[\"/opt/kivo/plugins/a.py\"]", "null"),
            R"(window.__KIVO_VERSION__="0.3.45";window.__KIVO_PORTABLE__=false;)"
            R"(window.__KIVO_DATADIR__="/home/u/\"data\"";window.__KIVO_PLUGINS__=["/opt/kivo/plugins/a.py"];)"
            R"(window.__KIVO_DATADIR_REFUSED__=null;)");
}

// The settings page learns which folder was passed over for Kivo's data, and why.
TEST_F(MainPageLoad, AConfiguredFolderThatCannotBeUsedReachesThePageWithItsReason) {
  const auto root = tmp_ / "data" / "app.kivo.desktop";
  std::filesystem::create_directories(root);
  { std::ofstream(tmp_ / "blocker") << "a file where a folder should be"; }
  // The wanted folder lies under a plain file, so it can never be created; the quote in its name
  // checks that the refusal JSON is escaped.
  const auto wanted = tmp_ / "blocker" / "sh\"ared";
  std::ofstream(root / "kivo-config.json") << nlohmann::json({{"dataDir", wanted.string()}}).dump();
  ASSERT_TRUE(main_->navigate_page(std::string(ENGINE) + "/"));
  // A single script carries every global, the refusal among them.
  ASSERT_EQ(main_->evals().size(), 1u);
  EXPECT_TRUE(main_->evals()[0].ends_with(
      ";window.__KIVO_DATADIR_REFUSED__=" +
      nlohmann::json({{"folder", wanted.string()}, {"reason", "not-writable"}}).dump() + ";"))
      << main_->evals()[0];
  // The folder in use falls back to the default data root, quoted the same way quote_debug quotes
  // it.
  EXPECT_NE(main_->evals()[0].find(";window.__KIVO_DATADIR__=" + bridge::quote_debug(root.string()) + ";"),
            std::string::npos);
}

TEST_F(MainPageLoad, EveryEnginePageGetsTheGlobalsAndTheFirstIsLoggedOnce) {
  // The expected script is built from the same helpers the shell reads, so it matches whatever
  // portable mode and data folder this environment gives.
  const std::string expected = injected_globals_script("0.3.45", engine::is_portable(),
                                                       engine::effective_data_dir().value().string(), "[]", "null");
  ASSERT_TRUE(main_->navigate_page(std::string(ENGINE) + "/"));
  // A second finished load of the engine's page gets the globals again but writes no second
  // startup line.
  main_->finish_load(std::string(ENGINE) + "/");  // a reload
  EXPECT_EQ(main_->evals(), (std::vector<std::string>{expected, expected}));
  ASSERT_EQ(startup_lines_.size(), 1u);
  EXPECT_TRUE(startup_lines_[0].starts_with("[startup] app UI loaded in ")) << startup_lines_[0];
  EXPECT_TRUE(startup_lines_[0].ends_with("ms (cold start total)")) << startup_lines_[0];
  EXPECT_TRUE(ctx_.ui_loaded_once->load());
}

TEST_F(MainPageLoad, OtherPagesAndUnfinishedLoadsGetNothing) {
  for (const std::string url :
       {std::string("http://127.0.0.1:9000/"), std::string(SPLASH_PAGE), std::string("http://localhost:8384/")}) {
    main_->finish_load(url);
  }
  // Only a finished load counts: a Started event for the engine's own URL injects nothing.
  on_main_page_load(ctx_, platform::PageLoadEvent::Started, std::string(ENGINE) + "/");
  EXPECT_TRUE(main_->evals().empty());
  EXPECT_TRUE(startup_lines_.empty());
  EXPECT_FALSE(ctx_.ui_loaded_once->load());
}

}  // namespace
}  // namespace kivo::shell
