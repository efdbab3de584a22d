/*
 * Checks how the main window treats a kivo-power navigation: the text after the last colon picks
 * the action, only the exact words shutdown and sleep reach the power service, and quit exits the
 * app. The navigation itself is always refused.
 */
#include "shell/power_action.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_page_fixture.h"

namespace kivo::shell {
namespace {

using Strings = std::vector<std::string>;

class PowerAction : public MainPageTest {};

TEST_F(PowerAction, TheThreeActionsAndNothingElse) {
  load_engine_page();
  const struct {
    const char* action;
    Strings calls;
  } cases[] = {
      {"shutdown", {"shutdown 30s Kivo: downloads complete"}},
      {"sleep", {"suspend"}},
      {"shutdown ", {}},
      {"Sleep", {}},
      {"SHUTDOWN", {}},
      {"hibernate", {}},
      {"", {}},
      {"quitting", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("action \"") + c.action + "\"");
    // Counts the earlier calls, so each case compares only the calls it caused.
    const auto before = app_->fake_power()->calls().size();
    // The page's form: its clock, then the action after the last colon.
    EXPECT_FALSE(main_->navigate_page(std::string("kivo-power:1718000000000:") + c.action));
    const auto calls = app_->fake_power()->calls();
    EXPECT_EQ(Strings(calls.begin() + static_cast<long>(before), calls.end()), c.calls);
    EXPECT_FALSE(app_->exit_code());
  }
  EXPECT_TRUE(main_->evals().empty()) << "the page is not answered";
}

TEST_F(PowerAction, QuitIsTheOrderlyExit) {
  load_engine_page();
  // The extra field shows that only the part after the last colon counts.
  EXPECT_FALSE(main_->navigate_page("kivo-power:1:x:quit"));
  EXPECT_EQ(app_->exit_code(), 0);
  EXPECT_TRUE(app_->fake_power()->calls().empty());
}

}  // namespace
}  // namespace kivo::shell
