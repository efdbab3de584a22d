/*
 * Checks the settings that main_window_config gives window "main" and where
 * navigate_main_after_engine_start sends it. The window opens hidden and undecorated on the splash
 * page. Its content security policy must match the meta element of webui/index.html, and it is
 * reduced to the frame rule when there is no trusted origin. Once the engine has started, the
 * window goes to the engine's URL when it is ready, to the failure page when not, and stays put
 * for an unusable URL.
 */
#include "shell/main_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "main_page_fixture.h"
#include "shell/builtin_pages.h"

namespace kivo::shell {
namespace {

TEST(MainWindowConfig, Settings) {
  MainPageContext ctx;
  ctx.trusted_origin = "http://127.0.0.1:8384";
  const auto c = main_window_config(ctx);
  EXPECT_EQ(c.label, "main");
  EXPECT_EQ(c.url, SPLASH_PAGE);
  EXPECT_EQ(c.title, "Kivo");
  EXPECT_EQ(c.inner_size.width, 1240);
  EXPECT_EQ(c.inner_size.height, 780);
  ASSERT_TRUE(c.min_inner_size);
  EXPECT_EQ(c.min_inner_size->width, 760);
  EXPECT_EQ(c.min_inner_size->height, 480);
  EXPECT_FALSE(c.decorations);
  EXPECT_FALSE(c.visible);
  const platform::Rgba background{13, 17, 23, 255};
  EXPECT_EQ(c.background, background);
  EXPECT_EQ(c.webview_background, background);
  EXPECT_FALSE(c.native_drag_drop);
  // The policy ends in a frame-src rule that lets the page frame its own origin and blob: URLs.
  EXPECT_EQ(c.content_security_policy, std::string(MAIN_PAGE_POLICY) + "; frame-src 'self' blob:");
  // An external server's pages are not Kivo's: only the frame policy.
  ctx.trusted_origin.clear();
  EXPECT_EQ(main_window_config(ctx).content_security_policy, "frame-src 'self' blob:");
  // c was built before the origin was cleared, so it still carries it.
  EXPECT_EQ(c.trusted_origin, "http://127.0.0.1:8384");
  EXPECT_TRUE(c.on_navigation);
  EXPECT_TRUE(c.on_new_window);
  EXPECT_TRUE(c.on_page_load);
}

// The web view lets the window's policy stand in for the page's own, so the two must say the same.
TEST(MainWindowConfig, TheWindowHoldsThePolicyOfThePagesMetaElement) {
  std::ifstream in(std::string(KIVO_SOURCE_DIR) + "/webui/index.html");
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::smatch meta;
  // The pattern needs http-equiv to come before content in the element, with only blanks between
  // them; another attribute order fails the assertion.
  ASSERT_TRUE(
      std::regex_search(page, meta, std::regex(R"re(http-equiv="Content-Security-Policy"\s+content="([^"]*)")re")));
  EXPECT_EQ(meta[1].str(), MAIN_PAGE_POLICY);
}

class EngineStartNavigation : public MainPageTest {};

TEST_F(EngineStartNavigation, EnginePageWhenReadyElseTheFailurePage) {
  main_->clear_records();
  // Each call issues exactly one navigate: ready goes to the given URL, not ready goes to the
  // failure page.
  navigate_main_after_engine_start(*app_, ENGINE, true);
  navigate_main_after_engine_start(*app_, ENGINE, false);
  EXPECT_EQ(main_->calls(), (std::vector<std::string>{"navigate " + std::string(ENGINE),
                                                      "navigate " + std::string(ENGINE_FAILURE_PAGE)}));
}

TEST_F(EngineStartNavigation, AnUnusableServerUrlKeepsTheSplashPage) {
  main_->clear_records();
  // A URL with no scheme, and an empty one, lead to no navigate call at all.
  navigate_main_after_engine_start(*app_, "127.0.0.1:8080", true);
  navigate_main_after_engine_start(*app_, "", true);
  EXPECT_TRUE(main_->calls().empty());
}

}  // namespace
}  // namespace kivo::shell
