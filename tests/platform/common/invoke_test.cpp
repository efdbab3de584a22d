/*
 * Tests the invoke layer. Responder delivers at most one answer through its sink, shared by its
 * copies, and writes JSON text. Dispatch sends application commands to the builder's handler and
 * service commands to the registered services, both behind the capability check, while
 * decode_ipc_message accepts only correctly shaped calls. receive_ipc_message takes a message only
 * when its key matches the page key and the page URL matches the source's second URL. DispatchTest
 * builds a fake app with autostart, notifications and a recording handler, and opens the main
 * window at PAGE before each test.
 */
#include "platform/invoke.h"

#include <gtest/gtest.h>

#include "manifest/app_manifest.h"
#include "support/fake_platform.h"

namespace {

using kivo::testing::FakeApp;
// The engine origin that the main window's capability grants.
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
  // The copy shares the answered state: its resolve counts for r as well, so the later reject and
  // resolves are dropped and the sink runs once.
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
  // Raw JSON text is passed through unchanged, key order included.
  kivo::platform::Responder(sink).resolve_json_text(R"({"version":"1.0.0","current":"0.3.45"})");
  // A json value is serialized with its keys sorted, and the invalid byte \xff is replaced by
  // U+FFFD, written as EF BF BD.
  kivo::platform::Responder(sink).resolve(nlohmann::json{{"b", 1}, {"a", "\xff"}});
  // A rejection's message is sent as a JSON string with its inner quotes escaped.
  kivo::platform::Responder(sink).reject("bad \"value\"");
  EXPECT_EQ(answers, (std::vector<std::pair<bool, std::string>>{{true, R"({"version":"1.0.0","current":"0.3.45"})"},
                                                                {true, "{\"a\":\"\xef\xbf\xbd\",\"b\":1}"},
                                                                {false, R"("bad \"value\"")"}}));
}

struct DispatchTest : ::testing::Test {
  void SetUp() override {
    kivo::platform::Builder b;
    b.add_autostart({{"--minimized"}})
        .add_notifications()
        .invoke_handler([this](kivo::platform::App&, kivo::platform::Invoke& call) {
          // Records every command that reaches the handler; returning false leaves the call
          // unhandled, which yields the not-found error.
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
  // The example.com call is missing from this list because the capability check runs before the
  // handler.
  EXPECT_EQ(handled, (std::vector<std::string>{"mine", "nobody"}));
  // Service commands are not the handler's.
  EXPECT_FALSE(app->invoke("main", PAGE, "plugin:window|unknown").ok);
  // An unknown service command fails without the handler being asked.
  EXPECT_EQ(handled.size(), 2u);
}

TEST_F(DispatchTest, PageCallsDriveTheServices) {
  // The fake autostart starts disabled; after enabling, it holds the launch arguments given to
  // add_autostart.
  EXPECT_EQ(app->invoke("main", PAGE, "plugin:autostart|is_enabled").value, false);
  EXPECT_TRUE(app->invoke("main", PAGE, "plugin:autostart|enable").ok);
  EXPECT_EQ(app->invoke("main", PAGE, "plugin:autostart|is_enabled").value, true);
  EXPECT_EQ(app->fake_autostart()->config.launch_args, std::vector<std::string>{"--minimized"});

  EXPECT_EQ(app->invoke("main", PAGE, "plugin:notification|is_permission_granted").value, true);
  EXPECT_TRUE(
      app->invoke("main", PAGE, "plugin:notification|notify", {{"options", {{"title", "Done"}, {"body", "x.iso"}}}})
          .ok);
  ASSERT_EQ(app->fake_notifications()->shown().size(), 1u);
  EXPECT_EQ(app->fake_notifications()->shown()[0].title, "Done");
  EXPECT_EQ(app->fake_notifications()->shown()[0].body, "x.iso");

  // listen answers with a numeric id.
  EXPECT_TRUE(app->invoke("main", PAGE, "plugin:event|listen", {{"event", "kivo:tray"}}).value.is_number());
  EXPECT_TRUE(app->invoke("main", PAGE, "plugin:window|toggle_maximize", {{"label", "main"}}).ok);
  EXPECT_EQ(app->invoke("main", PAGE, "plugin:window|is_maximized").value, true);
  EXPECT_EQ(app->invoke("main", PAGE, "plugin:app|version").value, "0.3.45");
}

// Whatever a frame posts to the message handler: never an exception, never a call unless it has the
// call's exact shape.
TEST(IpcMessage, DecodesOnlyWellFormedCalls) {
  using kivo::platform::decode_ipc_message;
  const auto good = decode_ipc_message(R"({"key":"k","id":7,"cmd":"plugin:app|version","args":{"a":1}})");
  ASSERT_TRUE(good);
  EXPECT_EQ(good->key, "k");
  EXPECT_EQ(good->id, 7);
  EXPECT_EQ(good->command, "plugin:app|version");
  EXPECT_EQ(good->args, nlohmann::json({{"a", 1}}));
  // An args value that is not an object is replaced by an empty object instead of refusing the
  // call.
  EXPECT_EQ(decode_ipc_message(R"({"key":"k","id":1,"cmd":"x","args":[1]})")->args, nlohmann::json::object());
  // Each is refused: key, id or cmd of the wrong type, including a fractional id; a missing key; a
  // non-object root; truncated text or bytes that are not JSON; nesting 100000 deep; nesting 70
  // deep inside args; and a message over IPC_MESSAGE_LIMIT.
  const std::string bad[] = {
      R"({"key":5,"id":1,"cmd":"x"})",
      R"({"key":null,"id":1,"cmd":"x"})",
      R"({"key":["k"],"id":1,"cmd":"x"})",
      R"({"key":"k","id":"1","cmd":"x"})",
      R"({"key":"k","id":1.5,"cmd":"x"})",
      R"({"key":"k","id":1,"cmd":{}})",
      R"({"id":1,"cmd":"x"})",
      R"(["key","k"])",
      R"("just text")",
      "",
      "{\"key\":\"k\",\"id\":1,\"cmd\":\"x\"",
      "\xff\xfe{}",
      std::string(100000, '[') + std::string(100000, ']'),
      R"({"key":"k","id":1,"cmd":"x","args":{"a":)" + std::string(70, '[') + std::string(70, ']') + "}}",
      R"({"key":"k","id":1,"cmd":")" + std::string(kivo::platform::IPC_MESSAGE_LIMIT, 'x') + R"("})",
  };
  for (const auto& m : bad) EXPECT_FALSE(decode_ipc_message(m)) << m.substr(0, 80);
  // Brackets inside strings are text.
  EXPECT_TRUE(decode_ipc_message(R"({"key":"k","id":1,"cmd":")" + std::string(200, '[') + R"("})"));
}

TEST_F(DispatchTest, MessagesAreTakenOnlyWithThePageKeyFromTheTrustedOrigin) {
  std::vector<std::string> answers;
  // Builds an IpcSource for the main window from the page URL, the URL it must match, and a
  // callback that keeps each answer script.
  auto source = [&](std::string page, std::string trusted) {
    return kivo::platform::IpcSource{"main", std::move(page), std::move(trusted),
                                     [&](const std::string& script) { answers.push_back(script); }};
  };
  const std::string call = R"({"key":"secret","id":3,"cmd":"mine"})";
  kivo::platform::receive_ipc_message(*app, "secret", source(PAGE, PAGE), call);
  // Answers are delivered only when the app drains its queue, not during receive_ipc_message.
  app->drain();
  ASSERT_EQ(answers.size(), 1u);
  // The answer is a script settling call id 3 as successful with the handler's value.
  EXPECT_NE(answers[0].find("settle(3,true,\"done\")"), std::string::npos) << answers[0];
  answers.clear();
  // Each message below is dropped: a wrong key, a non-string key, a page on another port, a data:
  // page, an empty URL to match, and an empty page key even when the message repeats it.
  kivo::platform::receive_ipc_message(*app, "secret", source(PAGE, PAGE), R"({"key":"guess","id":3,"cmd":"mine"})");
  kivo::platform::receive_ipc_message(*app, "secret", source(PAGE, PAGE), R"({"key":5,"id":3,"cmd":"mine"})");
  kivo::platform::receive_ipc_message(*app, "secret", source("http://127.0.0.1:9000/", PAGE), call);
  kivo::platform::receive_ipc_message(*app, "secret", source("data:text/html,x", PAGE), call);
  kivo::platform::receive_ipc_message(*app, "secret", source(PAGE, ""), call);
  kivo::platform::receive_ipc_message(*app, "", source(PAGE, PAGE), R"({"key":"","id":3,"cmd":"mine"})");
  app->drain();
  EXPECT_TRUE(answers.empty());
  // Only the first, accepted call reached the handler.
  EXPECT_EQ(handled, std::vector<std::string>{"mine"});
}

}  // namespace
