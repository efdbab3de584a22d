#include "update/update_tasks.h"

#include <gtest/gtest.h>

#include "support/test_env.h"
#include "update/update_ipc_commands.h"
#include "shell/main_page_fixture.h"
#include "update/show_after_update.h"

namespace kivo::update {
namespace {

namespace fs = std::filesystem;

const platform::UpdateRecord RECORD{"0.3.46", std::nullopt, std::nullopt, "https://x/p.tar.gz", "c2ln"};

class UpdateTasks : public shell::MainPageTest {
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
      if (e.starts_with("window.__kivoUpdateResult")) out.push_back(e.substr(e.find('(') + 1, e.size() - e.find('(') - 3));
    return out;
  }
  std::vector<std::string> progress() const {
    std::vector<std::string> out;
    for (const auto& e : main_->evals())
      if (e.starts_with("window.__kivoUpdateProgress")) out.push_back(e.substr(e.find('(') + 1, e.size() - e.find('(') - 3));
    return out;
  }
  bool marker() const { return fs::exists(data_root() / SHOW_AFTER_UPDATE_MARKER); }

  std::shared_ptr<testing::FakeUpdater> updater;
};

TEST_F(UpdateTasks, CheckPostsEachFormOfTheStatus) {
  const struct {
    Result<std::optional<platform::UpdateRecord>> check;
    const char* posted;
  } cases[] = {
      {std::optional(RECORD), R"({"notes":null,"status":"available","version":"0.3.46"})"},
      {std::optional<platform::UpdateRecord>(), R"({"status":"latest"})"},
      {err("the update check failed: a: HTTP status 500"), R"({"detail":"the update check failed: a: HTTP status 500","status":"error"})"},
  };
  for (const auto& c : cases) {
    main_->clear_records();
    updater->check_result = c.check;
    send("kivo-checkupdate:");
    EXPECT_EQ(results(), std::vector<std::string>{c.posted});
  }
  EXPECT_EQ(updater->downloads, 0);
}

TEST_F(UpdateTasks, WithoutAnUpdaterBothTasksPostTheError) {
  app_->fake_updater.reset();  // the builder added no updater service
  send("kivo-checkupdate:");
  send("kivo-install-update:");
  EXPECT_EQ(results(), (std::vector<std::string>(2, R"({"detail":"the updater service is not available","status":"error"})")));
  EXPECT_FALSE(marker());
}

TEST_F(UpdateTasks, InstallWithoutANewerReleaseDownloadsNothing) {
  send("kivo-install-update:");
  EXPECT_EQ(results(), std::vector<std::string>{R"({"status":"latest"})"});
  EXPECT_EQ(updater->downloads, 0);
  EXPECT_FALSE(marker());
}

TEST_F(UpdateTasks, InstallMarksFirstReportsEachChunkThenRestarts) {
  updater->check_result = std::optional(RECORD);
  updater->chunks = {{50, 100}, {50, 100}, {50, 100}};
  bool marked_during_download = false;
  updater->during_download = [&] { marked_during_download = marker(); };
  send("kivo-install-update:");
  EXPECT_TRUE(marked_during_download);
  EXPECT_EQ(progress(), (std::vector<std::string>{"50", "100", "150"}));
  EXPECT_EQ(results(), std::vector<std::string>{});
  EXPECT_EQ(updater->installs, 1);
  EXPECT_EQ(app_->restarts(), 0);  // on the main thread
  app_->drain();
  EXPECT_EQ(app_->restarts(), 1);
  EXPECT_TRUE(marker());  // for the restarted program
}

TEST_F(UpdateTasks, WithoutContentLengthProgressIsNull) {
  updater->check_result = std::optional(RECORD);
  updater->chunks = {{10, std::nullopt}, {10, std::nullopt}};
  updater->download_result = err("download failed: HTTP status 404");
  send("kivo-install-update:");
  EXPECT_EQ(progress(), (std::vector<std::string>{"null", "null"}));
  EXPECT_EQ(results(), std::vector<std::string>{R"({"detail":"download failed: HTTP status 404","status":"error"})"});
  EXPECT_FALSE(marker());
}

TEST_F(UpdateTasks, AFailedInstallTakesTheMarkerBack) {
  updater->check_result = std::optional(RECORD);
  updater->install_result = err("the program folder /opt/kivo cannot be written: Permission denied");
  send("kivo-install-update:");
  EXPECT_EQ(results(), std::vector<std::string>{
                           R"({"detail":"the program folder /opt/kivo cannot be written: Permission denied","status":"error"})"});
  EXPECT_FALSE(marker());
  app_->drain();
  EXPECT_EQ(app_->restarts(), 0);
}

TEST_F(UpdateTasks, ASecondInstallWhileOneRunsIsRefused) {
  updater->check_result = std::optional(RECORD);
  updater->download_result = err("stopped");
  // While the first download runs, the page asks for another installation.
  updater->during_download = [&] {
    updater->during_download = nullptr;
    send("kivo-install-update:");
  };
  send("kivo-install-update:");
  EXPECT_EQ(results(), (std::vector<std::string>{R"({"detail":"an update is already being installed","status":"error"})",
                                                 R"({"detail":"stopped","status":"error"})"}));
  EXPECT_EQ(updater->downloads, 1);
}

TEST_F(UpdateTasks, AWindowHiddenInTheTrayStillGetsResultsAndProgress) {
  updater->check_result = std::optional(RECORD);
  updater->chunks = {{1, 2}};
  updater->download_result = err("x");
  ASSERT_TRUE(main_->hide().ok());
  send("kivo-install-update:");
  EXPECT_EQ(progress(), std::vector<std::string>{"50"});
  EXPECT_EQ(results(), std::vector<std::string>{R"({"detail":"x","status":"error"})"});
}

TEST_F(UpdateTasks, MarkerIsTakenOnce) {
  mark_show_after_update(*app_);
  EXPECT_EQ(kivo::test::read_text(data_root() / SHOW_AFTER_UPDATE_MARKER), "1");
  EXPECT_TRUE(take_show_after_update(*app_));
  EXPECT_FALSE(take_show_after_update(*app_));
}

// The commands answer the call instead of the page's callback.
class UpdateCommands : public UpdateTasks {
 protected:
  struct Answer {
    bool answered = false, ok = false;
    std::string text;
  };
  Answer call(void (*command)(platform::App&, platform::Responder)) {
    auto answer = std::make_shared<Answer>();
    command(*app_, platform::Responder([answer](bool ok, const std::string& text) { *answer = {true, ok, text}; }));
    app_->wait_async();
    app_->drain();
    return *answer;
  }
};

TEST_F(UpdateCommands, CheckUpdateAnswersUpdateInfoInRecordOrder) {
  updater->check_result = std::optional(platform::UpdateRecord{"0.4.0", "Notes", std::nullopt, "u", "s"});
  auto r = call(check_update);
  ASSERT_TRUE(r.answered && r.ok) << r.text;
  EXPECT_EQ(r.text, R"({"version":"0.4.0","current":"0.3.45","notes":"Notes"})");
  updater->check_result = std::optional<platform::UpdateRecord>();
  EXPECT_EQ(call(check_update).text, "null");
  updater->check_result = err("no endpoint");
  r = call(check_update);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.text, R"("no endpoint")");
}

TEST_F(UpdateCommands, InstallUpdateEmitsProgressAndMarksOnlyAfterTheInstall) {
  auto none = call(install_update);
  EXPECT_EQ(none.text, R"("no update available")");
  EXPECT_EQ(updater->downloads, 0);
  updater->check_result = std::optional(RECORD);
  updater->chunks = {{1, std::nullopt}, {3, 4}};
  bool marked_during_download = true;
  updater->during_download = [&] { marked_during_download = marker(); };
  auto r = call(install_update);
  EXPECT_FALSE(r.answered);  // the process ends instead
  EXPECT_FALSE(marked_during_download);
  EXPECT_TRUE(marker());
  const auto events = app_->emitted();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], (std::pair<std::string, nlohmann::json>{"kivo://update-progress", nullptr}));
  EXPECT_EQ(events[1], (std::pair<std::string, nlohmann::json>{"kivo://update-progress", 100}));
  EXPECT_EQ(app_->restarts(), 1);
  EXPECT_TRUE(results().empty());
}

}  // namespace
}  // namespace kivo::update
