/*
 * Tests the IPC commands check_update and install_update, which answer through a Responder rather
 * than posting scripts to the page. The call helper runs a command, waits for its background task
 * and the main-thread queue, and returns what the responder captured. Installing reports progress
 * as app events and writes the marker only once the install is done.
 */
#include "update/update_ipc_commands.h"

#include <gtest/gtest.h>

#include "update/update_page_fixture.h"

namespace kivo::update {
namespace {

using testing_support::RECORD;

// The commands answer the call instead of the page's callback.
class UpdateCommands : public testing_support::UpdatePageTest {
 protected:
  struct Answer {
    bool answered = false, ok = false;
    std::string text;
  };
  // The Answer is shared with the responder lambda, so it stays alive however late the responder
  // fires; if it never fires, answered stays false.
  Answer call(void (*command)(platform::App&, platform::Responder)) {
    auto answer = std::make_shared<Answer>();
    command(*app_, platform::Responder([answer](bool ok, const std::string& text) { *answer = {true, ok, text}; }));
    app_->wait_async();
    // drain runs the work the task queued for the main thread, such as the restart, which waiting
    // for the task alone would leave pending.
    app_->drain();
    return *answer;
  }
};

TEST_F(UpdateCommands, CheckUpdateAnswersUpdateInfoInRecordOrder) {
  // The answer keeps the record's field order, and current is not taken from the record.
  updater->check_result = std::optional(platform::UpdateRecord{"0.4.0", "Notes", std::nullopt, "u", "s"});
  auto r = call(check_update);
  ASSERT_TRUE(r.answered && r.ok) << r.text;
  EXPECT_EQ(r.text, R"({"version":"0.4.0","current":"0.3.45","notes":"Notes"})");
  updater->check_result = std::optional<platform::UpdateRecord>();
  EXPECT_EQ(call(check_update).text, "null");
  // A failed check answers ok=false with the message encoded as a JSON string.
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
  // The first chunk has no total, so its event carries null; after the second, 1+3=4 of 4 bytes
  // gives 100.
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
