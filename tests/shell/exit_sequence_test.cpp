#include <gtest/gtest.h>

#include "main_page_fixture.h"
#include "shell/exit_sequence.h"

#include <algorithm>

#include "platform/global_scripts.h"
#include "shell/kept_adds.h"
#include "shell/pending_adds.h"
#include "platform/process.h"

namespace kivo::shell {
namespace {

class WindowClose : public MainPageTest {};

TEST_F(WindowClose, HidesToTheTrayOrEndsTheApp) {
  ASSERT_TRUE(main_->show().ok());
  EXPECT_TRUE(app_->request_close(MAIN_WINDOW_LABEL));
  EXPECT_FALSE(main_->visible());
  EXPECT_FALSE(app_->exit_code());

  // The window is left to the exit's clean-up.
  app_->try_state<CloseToTray>()->value.store(false);
  EXPECT_TRUE(app_->request_close(MAIN_WINDOW_LABEL));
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

namespace kivo::shell {
namespace {

using platform::HandoverRefusal;

// Quits while the engine's page is up: the page is asked first, and second starts are told from the
// quit's start that Kivo is closing.
class QuitThroughPage : public MainPageTest {
 protected:
  void SetUp() override {
    MainPageTest::SetUp();
    auto child = platform::spawn_process("/bin/sleep", {"60"});
    ASSERT_TRUE(child.ok());
    engine_ = std::make_shared<EngineChild>();
    engine_->child = std::move(*child);
    app_->manage(engine_);
    app_->manage(std::make_shared<PendingAdds>());
    load_engine_page();
    main_->script_value = [this](const std::string& script) { return script == quit_event_ ? "1" : "null"; };  // it listens
  }
  void TearDown() override {
    if (engine_->child) {
      (void)engine_->child->terminate();
      (void)engine_->child->wait();
    }
    MainPageTest::TearDown();
  }

  bool asked_page() const {
    const auto evals = main_->evals();
    return std::find(evals.begin(), evals.end(), quit_event_) != evals.end();
  }
  const std::string quit_event_ = platform::ipc_dispatch_script("kivo:tray", "quit");
  // A second start; what it hands over reaches the page.
  HandoverRefusal hand_over() {
    const auto answer = app_->second_start({"kivo", "magnet:?xt=a"}, "/");
    app_->drain();
    return answer;
  }

  std::shared_ptr<EngineChild> engine_;
};

TEST_F(QuitThroughPage, SecondStartsAreRefusedFromTheQuitsStart) {
  quit_through_page(*app_);
  ASSERT_TRUE(asked_page());
  app_->drain();
  EXPECT_FALSE(app_->exit_code());
  EXPECT_EQ(hand_over(), HandoverRefusal::Closing);
  // The page's answer ends Kivo at once.
  EXPECT_FALSE(main_->navigate_page("kivo-quit:1"));
  EXPECT_EQ(app_->exit_code(), 0);
}

// The window and its page stay until the page has answered: a closed last window would end Kivo
// before the page sent the removals still in their undo window.
TEST_F(QuitThroughPage, ACloseRequestWithCloseToTrayOffKeepsThePageUntilItAnswers) {
  app_->try_state<CloseToTray>()->value.store(false);
  EXPECT_TRUE(app_->request_close(MAIN_WINDOW_LABEL));
  ASSERT_TRUE(asked_page());
  app_->drain();
  EXPECT_FALSE(app_->exit_code());
  EXPECT_FALSE(main_->destroyed());
  EXPECT_FALSE(main_->navigate_page("kivo-quit:1"));
  EXPECT_EQ(app_->exit_code(), 0);
}

TEST_F(QuitThroughPage, APageThatDoesNotListenYetIsNotWaitedFor) {
  main_->script_value = [](const std::string&) { return "0"; };
  quit_through_page(*app_);
  app_->drain();
  EXPECT_EQ(app_->exit_code(), 0);
  EXPECT_TRUE(app_->run_timers().empty());
}

TEST_F(QuitThroughPage, ThePagesOwnQuitAsksItOnceMoreWhenItWasHandedTorrents) {
  ASSERT_EQ(hand_over(), HandoverRefusal::None);
  EXPECT_FALSE(main_->navigate_page("kivo-quit:1"));
  EXPECT_TRUE(asked_page());
  EXPECT_FALSE(app_->exit_code());
  EXPECT_EQ(hand_over(), HandoverRefusal::Closing);
  EXPECT_FALSE(main_->navigate_page("kivo-quit:2"));
  app_->drain();
  EXPECT_EQ(app_->exit_code(), 0);
}

// A page that has not signed in yet adds nothing: what it was handed comes back to the shell, which
// keeps it for the next start.
TEST_F(QuitThroughPage, WhatThePageDidNotAddComesBackBeforeTheEnd) {
  ASSERT_EQ(hand_over(), HandoverRefusal::None);
  const nlohmann::json record = {{"kind", "url"}, {"url", "magnet:?xt=a"}};
  // A large file is in the page in parts.
  const nlohmann::json in_parts = {{"dataBase64Parts", {"YW", "Jj"}}, {"kind", "file"}, {"name", "big.torrent"}};
  const nlohmann::json file = {{"dataBase64", "YWJj"}, {"kind", "file"}, {"name", "big.torrent"}};
  main_->script_value = [&](const std::string& script) {
    if (script == quit_event_) return std::string("1");
    return script == TAKE_BACK_SCRIPT ? nlohmann::json::array({record, in_parts, nlohmann::json{{"kind", "what"}}}).dump()
                                      : std::string("null");
  };
  quit_through_page(*app_);
  EXPECT_FALSE(main_->navigate_page("kivo-quit:1"));
  EXPECT_FALSE(app_->exit_code());
  app_->drain();
  EXPECT_EQ(app_->exit_code(), 0);
  auto adds = app_->try_state<PendingAdds>();
  std::lock_guard lock(adds->mutex);
  EXPECT_EQ(adds->items, (std::vector<nlohmann::json>{record, file}));
}

TEST_F(QuitThroughPage, APageThatNeverAnswersEndsKivoAfterItsTime) {
  ASSERT_EQ(hand_over(), HandoverRefusal::None);
  quit_through_page(*app_);
  app_->drain();
  main_->scripts_hang = true;
  EXPECT_EQ(app_->run_timers(), std::vector<std::chrono::milliseconds>{QUIT_THROUGH_PAGE_LIMIT});
  app_->drain();
  EXPECT_FALSE(app_->exit_code()) << "the page is asked for what it did not add";
  EXPECT_EQ(app_->run_timers(), std::vector<std::chrono::milliseconds>{TAKE_BACK_LIMIT});
  app_->drain();
  EXPECT_EQ(app_->exit_code(), 0);
}

TEST_F(QuitThroughPage, EndsAtOnceWhenThePageHasNothingToAddOrIsGone) {
  EXPECT_FALSE(main_->navigate_page("kivo-quit:1"));
  EXPECT_FALSE(asked_page());
  EXPECT_EQ(app_->exit_code(), 0);
}

TEST_F(QuitThroughPage, EndsAtOnceOnceThePagesProcessHasEnded) {
  main_->loads_stall = true;
  main_->end_web_process();
  quit_through_page(*app_);
  EXPECT_FALSE(asked_page());
  EXPECT_EQ(app_->exit_code(), 0);
}

TEST_F(QuitThroughPage, EndsAtOnceOnceTheEngineHasEnded) {
  (void)engine_->child->terminate();
  (void)engine_->child->wait();
  quit_through_page(*app_);
  EXPECT_FALSE(asked_page());
  EXPECT_EQ(app_->exit_code(), 0);
}

}  // namespace
}  // namespace kivo::shell
