/*
 * Tests of Responder and of command dispatch from a page. A Responder wraps a callback and answers
 * once: resolve serializes JSON, resolve_json_text passes text through unchanged, and reject sends
 * a quoted JSON string. Copies share the answered state. DispatchTest builds a FakeApp with
 * autostart, notifications and a handler that logs every command it sees. Only "mine" is claimed.
 * invoke sends a command from a window label and page URL. A page from another origin is refused
 * before any handler runs, and "plugin:" commands go to the services.
 */
#include "platform/invoke.h"

#include <gtest/gtest.h>

#include "manifest/app_manifest.h"
#include "support/fake_platform.h"

namespace {

using kivo::testing::FakeApp;
// The main window is loaded from this URL, so invocations from it pass the origin check.
constexpr const char* PAGE = "http://127.0.0.1:8384/";

TEST(Responder, AnswersOnce) {
  int calls = 0;
  bool last_ok = false;
  std::string last_text;
  kivo::platform::Responder r([&](bool ok, const std::string& text) {
    ++calls;
    last_ok = ok;
    last_text = text;
  });
  // The copy shares the answered state. Its resolve makes every later answer through either copy
  // do nothing.
  auto copy = r;
  EXPECT_FALSE(r.answered());
  copy.resolve(1);
  r.reject("late");
  r.resolve(2);
  r.resolve_json_text("3");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(last_ok);
  EXPECT_EQ(last_text, "1");
  EXPECT_TRUE(r.answered());
}

TEST(Responder, JsonTextKeepsItsKeyOrderAndErrorsAreQuoted) {
  std::vector<std::pair<bool, std::string>> answers;
  auto sink = [&](bool ok, const std::string& text) { answers.emplace_back(ok, text); };
  kivo::platform::Responder(sink).resolve_json_text(R"({"version":"1.0.0","current":"0.3.45"})");
  // The keys come out sorted, and the byte 0xFF becomes U+FFFD in the output.
  kivo::platform::Responder(sink).resolve(nlohmann::json{{"b", 1}, {"a", "\xff"}});
  kivo::platform::Responder(sink).reject("bad \"value\"");
  EXPECT_EQ(answers, (std::vector<std::pair<bool, std::string>>{
                         {true, R"({"version":"1.0.0","current":"0.3.45"})"},
                         {true, "{\"a\":\"\xef\xbf\xbd\",\"b\":1}"},
                         {false, R"("bad \"value\"")"}}));
}

struct DispatchTest : ::testing::Test {
  void SetUp() override {
    kivo::platform::Builder b;
    // Returning false leaves a command unclaimed, and the dispatcher then answers "command X not
    // found". Every command is pushed first, so the test can see which ones reached the handler.
    b.add_autostart({{"--minimized"}}).add_notifications().invoke_handler([this](kivo::platform::App&, kivo::platform::Invoke& call) {
      handled.push_back(call.command);
      if (call.command != "mine") return false;
      call.responder.resolve("done");
      return true;
    });
    app = FakeApp::from(std::move(b), kivo::manifest::build_app_context({}));
    kivo::platform::WindowConfig w;
    w.label = "main";
    w.url = PAGE;
    ASSERT_TRUE(app->create_window(w));
  }
  std::unique_ptr<FakeApp> app;
  std::vector<std::string> handled;
};

TEST_F(DispatchTest, ApplicationCommandsReachTheHandlerAndUnknownOnesAreNotFound) {
  EXPECT_EQ(app->invoke("main", PAGE, "mine").value, "done");
  const auto r = app->invoke("main", PAGE, "nobody");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, "command nobody not found");
  // A refused page never reaches the handler.
  EXPECT_FALSE(app->invoke("main", "http://example.com/", "mine").ok);
  EXPECT_EQ(handled, (std::vector<std::string>{"mine", "nobody"}));
  // Service commands are not the handler's.
  EXPECT_FALSE(app->invoke("main", PAGE, "plugin:window|unknown").ok);
  EXPECT_EQ(handled.size(), 2u);
}

TEST_F(DispatchTest, PageCallsDriveTheServices) {
  EXPECT_EQ(app->invoke("main", PAGE, "plugin:autostart|is_enabled").value, false);
  EXPECT_TRUE(app->invoke("main", PAGE, "plugin:autostart|enable").ok);
  EXPECT_EQ(app->invoke("main", PAGE, "plugin:autostart|is_enabled").value, true);
  // enable passes on the launch arguments given to add_autostart.
  EXPECT_EQ(app->fake_autostart()->config.launch_args, std::vector<std::string>{"--minimized"});

  EXPECT_EQ(app->invoke("main", PAGE, "plugin:notification|is_permission_granted").value, true);
  EXPECT_TRUE(app->invoke("main", PAGE, "plugin:notification|notify", {{"options", {{"title", "Done"}, {"body", "x.iso"}}}}).ok);
  ASSERT_EQ(app->fake_notifications()->shown().size(), 1u);
  EXPECT_EQ(app->fake_notifications()->shown()[0].title, "Done");
  EXPECT_EQ(app->fake_notifications()->shown()[0].body, "x.iso");

  // listen answers with a number.
  EXPECT_TRUE(app->invoke("main", PAGE, "plugin:event|listen", {{"event", "kivo:tray"}}).value.is_number());
  EXPECT_TRUE(app->invoke("main", PAGE, "plugin:window|toggle_maximize", {{"label", "main"}}).ok);
  EXPECT_EQ(app->invoke("main", PAGE, "plugin:window|is_maximized").value, true);
  EXPECT_EQ(app->invoke("main", PAGE, "plugin:app|version").value, "0.3.45");
}

}  // namespace
