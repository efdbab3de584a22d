/*
 * Drives the page's kivo-checkupdate: and kivo-install-update: navigations through the fixture's
 * send, which expects the navigation to be refused and waits for the background task. Results
 * reach the page as __kivoUpdateResult scripts and progress as __kivoUpdateProgress percentages.
 * Installing writes the show-after-update marker before downloading. A failed download or install
 * removes the marker again, and the restart is left to the main thread.
 */
#include "update/update_tasks.h"

#include <gtest/gtest.h>

#include "update/update_page_fixture.h"

namespace kivo::update {
namespace {

using testing_support::RECORD;

class UpdateTasks : public testing_support::UpdatePageTest {};

TEST_F(UpdateTasks, CheckPostsEachFormOfTheStatus) {
  const struct {
    Result<std::optional<platform::UpdateRecord>> check;
    const char* posted;
  } cases[] = {
      {std::optional(RECORD), R"({"notes":null,"status":"available","version":"0.3.46"})"},
      {std::optional<platform::UpdateRecord>(), R"({"status":"latest"})"},
      {err("the update check failed: a: HTTP status 500"),
       R"({"detail":"the update check failed: a: HTTP status 500","status":"error"})"},
  };
  for (const auto& c : cases) {
    // Clearing the recorded evals keeps each case's results() down to its own post.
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
  EXPECT_EQ(results(),
            (std::vector<std::string>(2, R"({"detail":"the updater service is not available","status":"error"})")));
  // No marker is written when there is no updater to install with.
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
  // Progress is cumulative bytes over the total as a percentage, with no cap: 50, 100 and 150 of
  // 100 give 50, 100 and 150.
  updater->chunks = {{50, 100}, {50, 100}, {50, 100}};
  bool marked_during_download = false;
  updater->during_download = [&] { marked_during_download = marker(); };
  send("kivo-install-update:");
  EXPECT_TRUE(marked_during_download);
  EXPECT_EQ(progress(), (std::vector<std::string>{"50", "100", "150"}));
  // A successful install posts no result; the restart takes its place.
  EXPECT_EQ(results(), std::vector<std::string>{});
  EXPECT_EQ(updater->installs, 1);
  // The restart is queued for the main thread, so it happens only once drain runs that queue.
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
  // Without a total, each chunk reports null rather than a percentage.
  EXPECT_EQ(progress(), (std::vector<std::string>{"null", "null"}));
  EXPECT_EQ(results(), std::vector<std::string>{R"({"detail":"download failed: HTTP status 404","status":"error"})"});
  EXPECT_FALSE(marker());
}

TEST_F(UpdateTasks, AFailedInstallTakesTheMarkerBack) {
  updater->check_result = std::optional(RECORD);
  updater->install_result = err("the program folder /opt/kivo cannot be written: Permission denied");
  send("kivo-install-update:");
  EXPECT_EQ(results(),
            std::vector<std::string>{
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
    // The hook clears itself before re-entering send, so the nested request cannot trigger the
    // hook again.
    updater->during_download = nullptr;
    send("kivo-install-update:");
  };
  send("kivo-install-update:");
  // The refused second request is posted first, while the first is still downloading. The first
  // request's own error follows when its download fails.
  EXPECT_EQ(results(),
            (std::vector<std::string>{R"({"detail":"an update is already being installed","status":"error"})",
                                      R"({"detail":"stopped","status":"error"})"}));
  EXPECT_EQ(updater->downloads, 1);
}

TEST_F(UpdateTasks, AWindowHiddenInTheTrayStillGetsResultsAndProgress) {
  updater->check_result = std::optional(RECORD);
  updater->chunks = {{1, 2}};
  updater->download_result = err("x");
  ASSERT_TRUE(main_->hide().ok());
  send("kivo-install-update:");
  // One byte of two gives 50; hiding the window does not stop the scripts from being evaluated.
  EXPECT_EQ(progress(), std::vector<std::string>{"50"});
  EXPECT_EQ(results(), std::vector<std::string>{R"({"detail":"x","status":"error"})"});
}

}  // namespace
}  // namespace kivo::update
