/*
 * Gives the shell's page tests one window "main" to drive as the engine's page would. SetUp points
 * XDG_DATA_HOME at a fresh temporary folder and builds a fake app with the close-to-tray state,
 * the desktop services, and the shell's second-start and window-event handlers. It then fills ctx_
 * with the engine origin and an EngineTrust whose checks read two public flags, and creates the
 * window from main_window_config(ctx_). TearDown releases the window and app before it restores
 * the environment and removes the folder.
 */
#pragma once
// A fake application with window "main" built from the shell's own window settings, and private
// user folders (the data root lives under a temporary XDG_DATA_HOME).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "shell/app_state.h"
#include "shell/engine_watch.h"
#include "shell/exit_sequence.h"
#include "shell/main_window.h"
#include "shell/pending_adds.h"
#include "support/fake_platform.h"

namespace kivo::shell {

class MainPageTest : public ::testing::Test {
 protected:
  static constexpr const char* ENGINE = "http://127.0.0.1:8384";

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The suite name, test name and a random number together keep two runs of one test from
    // sharing a folder; remove_all clears anything left under that name.
    tmp_ = std::filesystem::temp_directory_path() / ("kivo-shell-" + std::string(info->test_suite_name()) + "-" +
                                                     info->name() + "-" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(tmp_);
    std::filesystem::create_directories(tmp_ / "data");
    // The earlier value is saved so TearDown can put it back, or unset the variable when there was
    // none.
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_xdg_ = old;
    ::setenv("XDG_DATA_HOME", (tmp_ / "data").c_str(), 1);

    platform::Builder b;
    b.manage(std::make_shared<CloseToTray>())
        .add_deep_link()
        .add_opener()
        .add_clipboard()
        .add_dialogs()
        .add_single_instance(handle_second_instance)
        .on_window_event(handle_window_event);
    auto context = testing::empty_context();
    context.package.version = {0, 3, 45};
    app_ = testing::FakeApp::from(std::move(b), std::move(context));
    ctx_.app = app_.get();
    ctx_.base_url = ENGINE;
    ctx_.trusted_origin = ENGINE;
    // The checks capture this, so a test can flip engine_alive or engine_owns_port at any point
    // and the next check sees the new value; the profile lies under the folder data_root()
    // returns.
    ctx_.engine = std::make_shared<EngineTrust>(
        EngineTrust::Checks{[this] { return engine_alive; }, [this] { return engine_owns_port; }}, ENGINE,
        tmp_ / "data" / "app.kivo.desktop" / "engine-profile");
    ctx_.t0 = std::chrono::steady_clock::now();
    ctx_.reload_spacing = std::chrono::milliseconds(20);
    // The same EngineTrust and page state that ctx_ holds are managed by the app, so shell code
    // that fetches them from the app shares them with ctx_.
    app_->manage(ctx_.engine);
    app_->manage(ctx_.page);
    ASSERT_TRUE(app_->create_window(main_window_config(ctx_)).ok());
    main_ = app_->window(MAIN_WINDOW_LABEL);
  }

  void TearDown() override {
    // The window is released before the app that made it, and the environment is restored only
    // after both are gone.
    main_.reset();
    app_.reset();
    if (old_xdg_) ::setenv("XDG_DATA_HOME", old_xdg_->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(tmp_);
  }

  // The engine's page has loaded in window "main".
  void load_engine_page() {
    ASSERT_TRUE(main_->navigate_page(std::string(ENGINE) + "/"));
    // Loading the engine's page evaluates the injected globals script; clearing the records keeps
    // it out of what each test then expects.
    main_->clear_records();
  }

  // The result of try_state is used unchecked, which relies on SetUp always managing CloseToTray.
  bool close_to_tray() const { return app_->try_state<CloseToTray>()->value.load(); }
  std::filesystem::path data_root() const { return tmp_ / "data" / "app.kivo.desktop"; }

  std::filesystem::path tmp_;
  std::optional<std::string> old_xdg_;
  std::unique_ptr<testing::FakeApp> app_;
  std::shared_ptr<testing::FakeWindow> main_;
  MainPageContext ctx_;
  // What the engine's checks find.
  bool engine_alive = true;
  bool engine_owns_port = true;
};

}  // namespace kivo::shell
