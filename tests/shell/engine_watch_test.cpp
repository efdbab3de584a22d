#include "shell/engine_watch.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <thread>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "engine/app_config.h"
#include "main_page_fixture.h"
#include "platform/process.h"
#include "shell/builtin_pages.h"
#include "shell/payload.h"
#include "shell/pending_adds.h"

namespace kivo::shell {
namespace {

using Strings = std::vector<std::string>;
using platform::HandoverRefusal;

class EngineWatch : public MainPageTest {
 protected:
  void SetUp() override {
    MainPageTest::SetUp();
    app_->manage(adds_);
    app_->manage(std::make_shared<engine::EngineChild>());
    app_->manage(std::make_shared<engine::EngineSession>());
  }

  // A navigation command that would write the settings file; true when it did.
  bool command_runs() {
    (void)main_->navigate_page("kivo-setstartmin:1");
    const bool ran = engine::read_app_config(data_root()).value("startMinimized", false);
    engine::write_app_config_key(data_root(), "startMinimized", false);
    return ran;
  }

  bool ui_ready() {
    std::lock_guard lock(adds_->mutex);
    return adds_->queue.ui_ready;
  }

  std::size_t queued() {
    std::lock_guard lock(adds_->mutex);
    return adds_->queue.items.size();
  }

  // A second start; what it hands over is flushed to the page right after.
  HandoverRefusal hand_over(const std::string& link) {
    const auto answer = app_->second_start({"kivo", link}, "/");
    app_->drain();
    return answer;
  }

  std::shared_ptr<PendingAdds> adds_ = std::make_shared<PendingAdds>();
};

TEST_F(EngineWatch, AnEngineThatEndsIsReapedTrustedNoMoreAndShowsTheFailurePage) {
  // A real child that has ended: a zombie until someone reaps it.
  auto child = platform::spawn_process("/bin/sh", {"-c", "exit 7"});
  ASSERT_TRUE(child.ok());
  const int pid = child->id();
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  app_->try_state<engine::EngineChild>()->child = std::move(*child);
  app_->try_state<engine::EngineSession>()->cookie = "session";
  watch_engine(*app_, pid);
  load_engine_page();
  ASSERT_TRUE(ui_ready());
  ASSERT_TRUE(command_runs());

  engine_alive = false;
  app_->end_process(pid);
  app_->drain();
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << "not reaped";
  EXPECT_EQ(errno, ECHILD);
  EXPECT_TRUE(main_->trust_revoked());
  EXPECT_EQ(main_->calls(), (Strings{"delete_cookies SID", "navigate " + std::string(ENGINE_FAILURE_PAGE)}));
  EXPECT_EQ(main_->url(), ENGINE_FAILURE_PAGE);
  EXPECT_TRUE(app_->try_state<engine::EngineSession>()->cookie.empty());
  EXPECT_FALSE(ui_ready());
  EXPECT_FALSE(command_runs());
  EXPECT_FALSE(main_->config().trust_check());
  EXPECT_EQ(hand_over("magnet:?xt=a"), HandoverRefusal::NoEngine);
  EXPECT_EQ(queued(), 0u);

  // A navigation of the old page cancelled the failure page's load; the old page finishes again.
  main_->clear_records();
  main_->finish_load(std::string(ENGINE) + "/");
  EXPECT_EQ(main_->calls(), Strings{"navigate " + std::string(ENGINE_FAILURE_PAGE)});

  // A reload of the engine's address stays on the failure page, and nothing more happens.
  main_->clear_records();
  EXPECT_FALSE(main_->navigate_page(std::string(ENGINE) + "/"));
  EXPECT_TRUE(main_->loads().empty());
  EXPECT_FALSE(app_->exit_code());
}

struct LoadCase {
  const char* what;
  bool alive, owns_port;
  bool loads;
};

class EnginePageLoad : public EngineWatch, public ::testing::WithParamInterface<LoadCase> {};

// Whoever answers at the engine's address, the page loads (and gets its key, its globals and the
// adds) and sends commands only while the engine Kivo started lives and alone listens there.
TEST_P(EnginePageLoad, IsCheckedFirstAndCommandsFollowTheEnginesLife) {
  const auto& c = GetParam();
  engine_alive = c.alive;
  engine_owns_port = c.owns_port;
  EXPECT_EQ(main_->navigate_page(std::string(ENGINE) + "/"), c.loads);
  EXPECT_EQ(command_runs(), c.loads);
  EXPECT_EQ(ui_ready(), c.loads);
  EXPECT_EQ(main_->config().trust_check(), c.loads);
  EXPECT_EQ(hand_over("magnet:?xt=a"), c.loads ? HandoverRefusal::None : HandoverRefusal::NoEngine);
  if (!c.loads) EXPECT_EQ(main_->url(), ENGINE_FAILURE_PAGE);
}

INSTANTIATE_TEST_SUITE_P(Engines, EnginePageLoad,
                         ::testing::Values(LoadCase{"ours", true, true, true}, LoadCase{"squatter", true, false, false},
                                           LoadCase{"ended", false, false, false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(EngineWatch, CommandsStopTheMomentTheEngineEnds) {
  load_engine_page();
  ASSERT_TRUE(command_runs());
  // The engine has ended; its watch has not told the shell yet.
  engine_alive = false;
  EXPECT_FALSE(command_runs());
  EXPECT_FALSE(main_->config().trust_check());
}

TEST_F(EngineWatch, APageProcessThatEndsIsReloadedAndAddsWaitForIt) {
  load_engine_page();
  main_->loads_stall = true;
  main_->end_web_process();
  EXPECT_FALSE(ui_ready());
  EXPECT_EQ(main_->calls(), Strings{"navigate " + std::string(ENGINE)});
  // A hand-over meanwhile waits for the page.
  ASSERT_EQ(hand_over("magnet:?xt=a"), HandoverRefusal::None);
  EXPECT_EQ(queued(), 1u);
  EXPECT_TRUE(main_->evals().empty());
  main_->finish_load(std::string(ENGINE) + "/");
  EXPECT_EQ(queued(), 0u);
  ASSERT_EQ(main_->evals().size(), 2u) << "the reloaded page gets the globals, then the add";
  EXPECT_TRUE(main_->evals()[0].starts_with("window.__KIVO_VERSION__="));
  EXPECT_TRUE(main_->evals()[1].starts_with("(window.__KIVO_ADDS__"));
}

TEST_F(EngineWatch, BeforeTheEnginesFirstPageTheSplashPageComesBack) {
  main_->clear_records();
  main_->end_web_process();
  EXPECT_EQ(main_->calls(), Strings{"navigate " + std::string(SPLASH_PAGE)});
  EXPECT_EQ(main_->url(), SPLASH_PAGE);
  EXPECT_EQ(hand_over("magnet:?xt=a"), HandoverRefusal::None);
}

TEST_F(EngineWatch, APageThatKeepsEndingBeforeItHasLoadedShowsTheFailurePage) {
  load_engine_page();
  main_->loads_stall = true;
  main_->end_web_process();
  EXPECT_EQ(main_->calls(), Strings{"navigate " + std::string(ENGINE)});
  main_->end_web_process();
  // The next reload waits its turn.
  EXPECT_EQ(main_->calls().size(), 1u);
  const auto delays = app_->run_timers();
  ASSERT_EQ(delays.size(), 1u);
  EXPECT_GT(delays[0].count(), 0);
  EXPECT_LE(delays[0], ctx_.reload_spacing);
  app_->drain();
  EXPECT_EQ(main_->calls().size(), 2u);
  main_->end_web_process();
  const auto page = percent_decode(main_->url());
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("창의 페이지가 거듭 멈췄습니다"), std::string::npos) << *page;
  const auto calls = main_->calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "navigate " + std::string(ENGINE)), CRASHES_BEFORE_FAILURE - 1);
  EXPECT_EQ(hand_over("magnet:?xt=a"), HandoverRefusal::NoEngine);
  // The failure page is drawn again when its own process ends, spaced as the engine's page is: at
  // once after a quiet time, then each after the one before.
  const std::string failure = main_->url();
  std::this_thread::sleep_for(3 * ctx_.reload_spacing);
  main_->clear_records();
  main_->end_web_process();
  EXPECT_EQ(main_->calls(), Strings{"navigate " + failure});
  for (int i = 0; i < 3; ++i) {
    main_->clear_records();
    main_->end_web_process();
    EXPECT_TRUE(main_->calls().empty()) << "not at once after the load before";
    const auto waited = app_->run_timers();
    ASSERT_EQ(waited.size(), 1u);
    EXPECT_GT(waited[0].count(), 0);
    EXPECT_LE(waited[0], ctx_.reload_spacing);
    std::this_thread::sleep_for(waited[0]);  // the timer's own time
    app_->drain();
    EXPECT_EQ(main_->calls(), Strings{"navigate " + failure});
  }
}

TEST_F(EngineWatch, ThePageCanEndAgainOnceItHasLoaded) {
  load_engine_page();
  for (int i = 0; i < 2 * CRASHES_BEFORE_FAILURE; ++i) {
    main_->end_web_process();
    app_->run_timers();
    app_->drain();
  }
  EXPECT_EQ(main_->url(), std::string(ENGINE));
  EXPECT_EQ(hand_over("magnet:?xt=a"), HandoverRefusal::None);
}

}  // namespace
}  // namespace kivo::shell
