/*
 * Exercises the app-command handler through a FakeApp that holds CloseToTray and PendingAdds
 * state. Each call invokes a command as the "main" window at PAGE and reads back whether it was
 * answered, whether it succeeded, and its value. A failed argument check answers with a message
 * naming the bad field and leaves the state untouched. The tests also cover exact command names,
 * draining of the pending-adds queue, refusal of pages outside the grant, and power actions
 * recorded by the fake power service. Default-handler registration is checked to pass the writer's
 * error text through.
 */
#include "shell/ipc_commands.h"

#include <gtest/gtest.h>

#include "manifest/app_manifest.h"
#include "shell/app_state.h"
#include "shell/pending_adds.h"
#include "support/fake_platform.h"

namespace {

using kivo::testing::FakeApp;

// The engine page's address; together with the "main" label it is what the grant covers.
constexpr const char* PAGE = "http://127.0.0.1:8384/";

struct IpcCommandsTest : ::testing::Test {
  void SetUp() override {
    kivo::platform::Builder b;
    b.manage(std::make_shared<kivo::shell::CloseToTray>())
        .manage(std::make_shared<kivo::shell::PendingAdds>())
        .invoke_handler(kivo::shell::invoke_app_command);
    app = FakeApp::from(std::move(b), kivo::manifest::build_app_context({}));
  }
  kivo::testing::InvokeResult call(const std::string& cmd, const nlohmann::json& args = nlohmann::json::object()) {
    return app->invoke("main", PAGE, cmd, args);
  }
  bool close_to_tray() { return app->try_state<kivo::shell::CloseToTray>()->value.load(); }
  std::unique_ptr<FakeApp> app;
};

TEST_F(IpcCommandsTest, SetCloseToTrayTakesOnlyABoolean) {
  // Close-to-tray starts out on.
  EXPECT_TRUE(close_to_tray());
  auto r = call("set_close_to_tray", {{"value", false}});
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, nullptr);
  EXPECT_FALSE(close_to_tray());

  // An integer, a string and a missing key are all refused; the message names "value", and the
  // false set above stays.
  for (const auto& bad : {nlohmann::json{{"value", 1}}, nlohmann::json{{"value", "true"}}, nlohmann::json::object()}) {
    r = call("set_close_to_tray", bad);
    EXPECT_TRUE(r.answered);
    EXPECT_FALSE(r.ok) << bad.dump();
    EXPECT_NE(r.value.get<std::string>().find("value"), std::string::npos);
    EXPECT_FALSE(close_to_tray());
  }
  EXPECT_TRUE(call("set_close_to_tray", {{"value", true}}).ok);
  EXPECT_TRUE(close_to_tray());
}

TEST_F(IpcCommandsTest, NamesMatchExactly) {
  // Command lookup is case-sensitive: a name in a different case is reported as not found.
  EXPECT_EQ(call("app_version").value, "0.3.45");
  const auto r = call("Is_Portable");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "command Is_Portable not found");
  EXPECT_TRUE(call("is_portable").value.is_boolean());
}

TEST_F(IpcCommandsTest, TakePendingAddsEmptiesTheQueueAndMarksTheUiReady) {
  auto adds = app->try_state<kivo::shell::PendingAdds>();
  adds->queue.items.push_back({{"kind", "url"}, {"url", "magnet:?xt=a"}});
  adds->queue.items.push_back({{"kind", "url"}, {"url", "magnet:?xt=b"}});
  auto r = call("take_pending_adds");
  EXPECT_EQ(r.value.dump(), R"([{"kind":"url","url":"magnet:?xt=a"},{"kind":"url","url":"magnet:?xt=b"}])");
  EXPECT_TRUE(adds->queue.ui_ready);
  // The first take emptied the queue, so a second one returns an empty array.
  EXPECT_EQ(call("take_pending_adds").value.dump(), "[]");
}

// The application's own commands are reachable only from pages the grant covers.
TEST_F(IpcCommandsTest, PagesOutsideTheGrantReachNoCommand) {
  // The right label at a foreign address and the right address under another label are both
  // refused.
  for (auto [label, url] : {std::pair{"main", "https://example.com/"}, std::pair{"other", PAGE}}) {
    const auto r = app->invoke(label, url, "set_close_to_tray", {{"value", false}});
    EXPECT_FALSE(r.ok) << label << " " << url;
  }
  EXPECT_TRUE(close_to_tray());
}

TEST_F(IpcCommandsTest, PowerActionTakesAStringAndAnswersNull) {
  for (const auto& bad :
       {nlohmann::json{{"action", 1}}, nlohmann::json{{"action", nullptr}}, nlohmann::json::object()}) {
    const auto r = call("power_action", bad);
    EXPECT_TRUE(r.answered);
    EXPECT_FALSE(r.ok) << bad.dump();
    EXPECT_NE(r.value.get<std::string>().find("action"), std::string::npos);
  }
  EXPECT_TRUE(app->fake_power()->calls().empty());
  // All three are accepted and answered with null, but only the exact "sleep" reaches the power
  // service, as a single suspend call.
  for (const char* action : {"hibernate", "Sleep", "sleep"}) {
    const auto r = call("power_action", {{"action", action}});
    EXPECT_TRUE(r.ok) << action;
    EXPECT_EQ(r.value, nullptr);
  }
  EXPECT_EQ(app->fake_power()->calls(), (std::vector<std::string>{"suspend"}));
  // "quit" ends the app with exit code 0.
  EXPECT_TRUE(call("power_action", {{"action", "quit"}}).ok);
  EXPECT_EQ(app->exit_code(), 0);
}

TEST_F(IpcCommandsTest, RegisterDefaultHandlerAnswersTheWritersError) {
  auto r = call("register_default_handler");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, nullptr);
  ASSERT_EQ(app->fake_associations()->registered.size(), 1u);
  const auto& h = app->fake_associations()->registered[0];
  EXPECT_EQ(h.prog_id, "Kivo.Torrent");
  EXPECT_EQ(h.display_name, "Kivo Torrent");
  EXPECT_EQ(h.file_type, "application/x-bittorrent");
  EXPECT_EQ(h.scheme, "magnet");
  EXPECT_FALSE(h.exe_text.empty());

  // The fake writer now fails, and its message becomes the answer's value unchanged.
  app->fake_associations()->fail = "Access is denied. (os error 5)";
  r = call("register_default_handler");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "Access is denied. (os error 5)");
  EXPECT_EQ(call("bundled_plugin_paths").value, nlohmann::json::array()) << "no plugins beside the tests";
}

}  // namespace
