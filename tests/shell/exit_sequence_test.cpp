#include <gtest/gtest.h>

#include "main_page_fixture.h"
#include "shell/exit_sequence.h"

namespace kivo::shell {
namespace {

class WindowClose : public MainPageTest {};

TEST_F(WindowClose, HidesToTheTrayOrEndsTheApp) {
  ASSERT_TRUE(main_->show().ok());
  EXPECT_TRUE(app_->request_close(MAIN_WINDOW_LABEL));
  EXPECT_FALSE(main_->visible());
  EXPECT_FALSE(app_->exit_code());

  app_->try_state<CloseToTray>()->value.store(false);
  EXPECT_FALSE(app_->request_close(MAIN_WINDOW_LABEL));
  EXPECT_EQ(app_->exit_code(), 0);
}

TEST_F(WindowClose, OtherWindowEventsAreIgnored) {
  ASSERT_TRUE(main_->show().ok());
  main_->clear_records();
  for (auto kind : {platform::WindowEventKind::Focused, platform::WindowEventKind::Resized,
                    platform::WindowEventKind::Destroyed}) {
    platform::WindowEvent event(kind);
    handle_window_event(*app_, *main_, event);
    EXPECT_FALSE(event.close_prevented());
  }
  EXPECT_TRUE(main_->calls().empty());
  EXPECT_FALSE(app_->exit_code());
}

TEST_F(WindowClose, ExitWithoutAnEngineChildEndsAtOnce) {
  app_->manage(std::make_shared<EngineChild>());
  const auto start = std::chrono::steady_clock::now();
  handle_run_event(*app_, {platform::RunEventKind::Exit, 0});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

}  // namespace
}  // namespace kivo::shell
