/*
 * Tests the tray that main_tray_config builds on the fake app: its menu and tooltip, and how each
 * menu item acts on the main window or emits a kivo:tray event. It also checks how Quit waits for
 * the engine's page under a timeout, and which icon events bring the window back.
 */
#include "shell/tray.h"

#include <gtest/gtest.h>

#include "engine/engine_child.h"
#include "platform/global_scripts.h"

#include <string>
#include <vector>

#include <chrono>
#include <thread>

#include "main_page_fixture.h"
#include "platform/process.h"
#include "shell/pending_adds.h"

namespace kivo::shell {
namespace {

using Strings = std::vector<std::string>;
using platform::MouseButton;
using platform::TrayIconEventKind;

class Tray : public MainPageTest {
 protected:
  void SetUp() override {
    MainPageTest::SetUp();
    // Records are cleared after setup, so each test sees only the calls it makes.
    ASSERT_TRUE(app_->create_tray(main_tray_config(*app_)).ok());
    main_->clear_records();
  }
};

TEST_F(Tray, IconAndMenu) {
  const auto& tray = *app_->tray();
  EXPECT_EQ(tray.id, "kivo-tray");
  EXPECT_EQ(tray.tooltip, "Kivo");
  EXPECT_FALSE(tray.menu_on_left_click);
  EXPECT_FALSE(tray.icon);  // the empty context has no icon
  Strings items;
  for (const auto& item : tray.menu) items.push_back(item.separator ? "---" : item.id + "=" + item.label);
  EXPECT_EQ(items, (Strings{"show=Open Kivo", "start-all=Start all", "stop-all=Stop all", "---", "quit=Quit"}));
}

TEST_F(Tray, MenuItems) {
  app_->click_tray_item("show");
  EXPECT_EQ(main_->calls(), (Strings{"show", "unminimize", "set_focus"}));
  app_->click_tray_item("start-all");
  app_->click_tray_item("stop-all");
  // Ids are matched exactly, so Show and an empty id do nothing.
  app_->click_tray_item("Show");
  app_->click_tray_item("");
  const auto emitted = app_->emitted();
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[0], (std::pair<std::string, nlohmann::json>{"kivo:tray", "start-all"}));
  EXPECT_EQ(emitted[1], (std::pair<std::string, nlohmann::json>{"kivo:tray", "stop-all"}));
  EXPECT_EQ(main_->calls().size(), 3u);
  EXPECT_FALSE(app_->exit_code());
  app_->click_tray_item("quit");
  EXPECT_EQ(app_->exit_code(), 0);
}

// With its own engine's page up, Quit goes through the page, which sends the removals still in their
// undo window before it quits; a page that never answers does not keep Kivo running.
TEST_F(Tray, QuitWithTheEnginePageUpAsksThePageFirst) {
  auto engine = std::make_shared<kivo::engine::EngineChild>();
  auto child = platform::spawn_process("/bin/sleep", {"30"});
  ASSERT_TRUE(child.ok());
  engine->child = std::move(*child);
  engine->answers = [](std::chrono::milliseconds) { return false; };  // it hangs
  app_->manage(engine);
  auto adds = std::make_shared<PendingAdds>();
  adds->queue.ui_ready = true;
  app_->manage(adds);

  const std::string quit = platform::ipc_dispatch_script("kivo:tray", "quit");
  // Only the dispatched quit script reports a listener; every other script yields null.
  main_->script_value = [&](const std::string& script) { return script == quit ? "1" : "null"; };  // it listens
  quit_through_page(*app_, std::chrono::milliseconds(50));
  // Quit is sent to the page as one script, and the app does not exit at once.
  EXPECT_EQ(main_->evals(), std::vector<std::string>{quit});
  app_->drain();
  EXPECT_FALSE(app_->exit_code());
  // The fallback exit waits on one 50 ms timer; running that timer, then the async work, then the
  // queue ends with code 0.
  EXPECT_EQ(app_->run_timers(), std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(50)});
  app_->drain();
  app_->wait_async();
  app_->drain();
  EXPECT_EQ(app_->exit_code(), 0);
  (void)engine->child->terminate();
  (void)engine->child->wait();
}

TEST_F(Tray, DoubleClickWithAnyButtonBringsTheWindowBack) {
  for (auto kind :
       {TrayIconEventKind::Click, TrayIconEventKind::Enter, TrayIconEventKind::Move, TrayIconEventKind::Leave}) {
    // Plain clicks, hovering and moving leave the window alone.
    app_->tray_icon_event({kind, MouseButton::Left, 0, 0});
  }
  EXPECT_TRUE(main_->calls().empty());
  for (auto button : {MouseButton::Left, MouseButton::Right, MouseButton::Middle}) {
    app_->tray_icon_event({TrayIconEventKind::DoubleClick, button, 0, 0});
  }
  // Each double-click makes the three front steps (show, unminimize and set_focus), so three
  // buttons give nine calls.
  EXPECT_EQ(main_->calls().size(), 9u);
  EXPECT_TRUE(main_->visible());
  EXPECT_TRUE(main_->focused());
}

TEST_F(Tray, FrontStepsRunEvenWhenOneFails) {
  main_->set_gone(true);
  bring_main_window_to_front(*app_);  // every step fails; nothing throws or stops
  main_->set_gone(false);
  // A gone window records no calls, since each fake step checks for that before recording.
  EXPECT_TRUE(main_->calls().empty());
}

}  // namespace
}  // namespace kivo::shell
