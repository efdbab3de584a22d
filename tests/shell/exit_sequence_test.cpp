#include <gtest/gtest.h>

#include "main_page_fixture.h"
#include "shell/exit_sequence.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/engine_child.h"
#include "platform/global_scripts.h"
#include "platform/process.h"
#include "shell/pending_adds.h"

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
  for (auto kind :
       {platform::WindowEventKind::Focused, platform::WindowEventKind::Resized, platform::WindowEventKind::Destroyed}) {
    platform::WindowEvent event(kind);
    handle_window_event(*app_, *main_, event);
    EXPECT_FALSE(event.close_prevented());
  }
  EXPECT_TRUE(main_->calls().empty());
  EXPECT_FALSE(app_->exit_code());
}

TEST_F(WindowClose, ExitWithoutAnEngineChildEndsAtOnce) {
  app_->manage(std::make_shared<engine::EngineChild>());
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
    engine_ = std::make_shared<engine::EngineChild>();
    engine_->child = std::move(*child);
    engine_->answers = [this](std::chrono::milliseconds limit) {
      asked_limits_.push_back(limit);
      return engine_answers_.load();
    };
    app_->manage(engine_);
    app_->manage(std::make_shared<PendingAdds>());
    load_engine_page();
    main_->script_value = [this](const std::string& script) {
      return script == quit_event_ ? "1" : "null";
    };  // it listens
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

  // Runs the timers due and what follows from them: the engine's answer comes from the async runtime.
  std::vector<std::chrono::milliseconds> run_checks() {
    const auto due = app_->run_timers();
    app_->drain();
    app_->wait_async();
    app_->drain();
    return due;
  }

  std::shared_ptr<engine::EngineChild> engine_;
  std::atomic<bool> engine_answers_{true};
  std::vector<std::chrono::milliseconds> asked_limits_;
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
  (void)run_checks();
  EXPECT_TRUE(asked_limits_.empty());
  EXPECT_TRUE(app_->run_timers().empty());
}

// The page's own Quit ends Kivo at once: what it was handed and did not acknowledge stays the shell's,
// which keeps it for the next start.
TEST_F(QuitThroughPage, ThePagesOwnQuitEndsKivoAtOnceAndLeavesWhatItDidNotAcknowledgeWithTheShell) {
  ASSERT_EQ(hand_over(), HandoverRefusal::None);
  EXPECT_FALSE(main_->navigate_page("kivo-quit:1"));
  EXPECT_FALSE(asked_page());
  EXPECT_EQ(app_->exit_code(), 0);
  auto adds = app_->try_state<PendingAdds>();
  std::lock_guard lock(adds->mutex);
  ASSERT_EQ(adds->queue.sent.size(), 1u);
  EXPECT_EQ(adds->queue.sent[0]["url"], "magnet:?xt=a");
}

// The page acknowledges what it has: the shell forgets it.
TEST_F(QuitThroughPage, WhatThePageAcknowledgesIsNotKept) {
  ASSERT_EQ(hand_over(), HandoverRefusal::None);
  auto adds = app_->try_state<PendingAdds>();
  std::string id;
  {
    std::lock_guard lock(adds->mutex);
    ASSERT_EQ(adds->queue.sent.size(), 1u);
    id = pending_add_id(adds->queue.sent[0]);
  }
  EXPECT_FALSE(main_->navigate_page("kivo-added:1700000000000:" + id));
  std::lock_guard lock(adds->mutex);
  EXPECT_TRUE(adds->queue.sent.empty());
}

// While the page has not ended Kivo, the page and the engine are asked every second whether they
// answer: a page that waits on an engine that does (a slow one) is waited for; once the engine gives
// no answer (it hangs, or was stopped), Kivo ends, and the engine is not given its grace.
TEST_F(QuitThroughPage, APageThatHasNotQuitYetIsWaitedForWhileTheEngineAnswers) {
  ASSERT_EQ(hand_over(), HandoverRefusal::None);
  quit_through_page(*app_);
  app_->drain();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(run_checks(), std::vector<std::chrono::milliseconds>{QUIT_ENGINE_CHECK});
    EXPECT_FALSE(app_->exit_code());
  }
  EXPECT_EQ(asked_limits_, std::vector<std::chrono::milliseconds>(3, QUIT_ENGINE_ANSWER_LIMIT));
  EXPECT_FALSE(engine_->unanswered);
  engine_answers_ = false;
  EXPECT_EQ(run_checks(), std::vector<std::chrono::milliseconds>{QUIT_ENGINE_CHECK});
  EXPECT_EQ(app_->exit_code(), 0);
  EXPECT_TRUE(app_->run_timers().empty());
  EXPECT_TRUE(engine_->unanswered);

  // The exit ends it at once, without the shutdown request and its grace.
  const auto start = std::chrono::steady_clock::now();
  handle_run_event(*app_, {platform::RunEventKind::Exit, 0});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_FALSE(engine_->child);
}

// The quit's time runs from its start: a page that never answers it (its process was stopped, or it
// is stuck in a script), or stops answering while it quits, does not hold Kivo.
TEST_F(QuitThroughPage, APageThatDoesNotAnswerIsGivenUpOn) {
  using std::chrono::milliseconds;
  struct Case {
    const char* what;
    bool answers_the_quit;
    milliseconds limit, page_limit;
    int checks;  // until Kivo ends
  };
  const Case cases[] = {
      {"the quit is never answered", false, QUIT_THROUGH_PAGE_LIMIT, milliseconds(1), 1},
      {"the quit's whole time is up", false, milliseconds(1), std::chrono::hours(1), 1},
      {"the page stops answering after it took the quit", true, QUIT_THROUGH_PAGE_LIMIT, milliseconds(1), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    main_->scripts_hang = !c.answers_the_quit;
    quit_through_page(*app_, c.limit, c.page_limit);
    app_->drain();
    main_->scripts_hang = true;
    EXPECT_FALSE(app_->exit_code());
    for (int i = 1; i <= c.checks; ++i) {
      std::this_thread::sleep_for(milliseconds(5));
      EXPECT_EQ(run_checks().size(), 1u);
      EXPECT_EQ(app_->exit_code().has_value(), i == c.checks) << "check " << i;
    }
    EXPECT_TRUE(app_->run_timers().empty());
    EXPECT_FALSE(engine_->unanswered);
  }
}

TEST_F(QuitThroughPage, APageThatNeverAnswersEndsKivoAfterItsTime) {
  quit_through_page(*app_, std::chrono::milliseconds(1));
  app_->drain();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(run_checks(), std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1)});
  EXPECT_EQ(app_->exit_code(), 0);
  EXPECT_TRUE(asked_limits_.empty());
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
