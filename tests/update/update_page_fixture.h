#pragma once
// Window "main" with the engine's page loaded and a fake updater, for the tests of the update's
// navigation and IPC commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/main_page_fixture.h"
#include "support/test_env.h"
#include "update/show_after_update.h"

namespace kivo::update::testing_support {

inline const platform::UpdateRecord RECORD{"0.3.46", std::nullopt, std::nullopt, "https://x/p.tar.gz", "c2ln"};

class UpdatePageTest : public shell::MainPageTest {
 protected:
  void SetUp() override {
    MainPageTest::SetUp();
    updater = std::make_shared<testing::FakeUpdater>();
    app_->fake_updater = updater;
    load_engine_page();
  }

  // Sends the page's command and waits for its task.
  void send(const std::string& command) {
    EXPECT_FALSE(main_->navigate_page(command + "1700000000000"));
    app_->wait_async();
  }

  std::vector<std::string> results() const {
    std::vector<std::string> out;
    for (const auto& e : main_->evals())
      if (e.starts_with("window.__kivoUpdateResult"))
        out.push_back(e.substr(e.find('(') + 1, e.size() - e.find('(') - 3));
    return out;
  }
  std::vector<std::string> progress() const {
    std::vector<std::string> out;
    for (const auto& e : main_->evals())
      if (e.starts_with("window.__kivoUpdateProgress"))
        out.push_back(e.substr(e.find('(') + 1, e.size() - e.find('(') - 3));
    return out;
  }
  bool marker() const { return std::filesystem::exists(data_root() / SHOW_AFTER_UPDATE_MARKER); }

  std::shared_ptr<testing::FakeUpdater> updater;
};

}  // namespace kivo::update::testing_support
