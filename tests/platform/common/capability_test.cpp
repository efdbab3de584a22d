/*
 * Checks the main window's capability in three ways: command_allowed grants a command only when
 * window label, page origin and command all match; the capability's command list includes what the
 * page uses and leaves out other desktop services; and a fake app applies the grant to real invoke
 * calls before any service acts. The case tables pair inputs with the expected verdict, and
 * SCOPED_TRACE names the failing row.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "manifest/app_manifest.h"
#include "support/fake_platform.h"

namespace {

using kivo::platform::command_allowed;

// One row of the table: the page URL, the calling window's label, the command, and whether the
// capability should permit it.
struct Case {
  const char* url;
  const char* label;
  const char* command;
  bool allowed;
};

TEST(MainWindowCapability, GrantsByOriginWindowAndCommand) {
  // command_allowed takes a list of capabilities; passing only this one tests its grants alone.
  const std::vector<kivo::platform::Capability> caps = {MAIN_WINDOW_CAPABILITY};
  const Case cases[] = {
      {"http://127.0.0.1:8384/", "main", "plugin:window|minimize", true},
      {"http://127.0.0.1:8384/index.html", "main", "plugin:window|toggle_maximize", true},
      {"http://127.0.0.1:8384/", "main", "plugin:window|start_dragging", true},
      {"http://127.0.0.1:8384/", "main", "plugin:window|internal_toggle_maximize", false},
      {"http://127.0.0.1:8384/", "main", "plugin:window|set_size", false},
      {"http://127.0.0.1:8384/", "main", "plugin:dialog|open", false},
      {"http://127.0.0.1:8384/", "main", "plugin:clipboard|read_text", false},
      {"http://127.0.0.1:8384/", "main", "plugin:updater|check", false},
      {"http://127.0.0.1:8384/", "main", "plugin:event|listen", true},
      {"http://127.0.0.1:8384/", "main", "plugin:notification|notify", true},
      {"http://127.0.0.1:8384/", "main", "plugin:autostart|enable", true},
      {"http://127.0.0.1:8384/", "main", "plugin:opener|open_url", true},
      {"http://127.0.0.1:8384/", "main", "plugin:opener|open_path", false},
      {"HTTP://127.0.0.1:8384/x/y?z=1", "main", "plugin:window|minimize", true},
      // Only the engine's origin: no other local page, not the shell's own scheme.
      {"http://127.0.0.1:5173/x/y?z=1", "main", "plugin:window|minimize", false},
      {"http://localhost:1/", "main", "plugin:app|version", false},
      {"http://localhost:8384/", "main", "plugin:window|minimize", false},
      {"http://localhost/", "main", "plugin:window|minimize", false},
      {"http://127.0.0.1:8384/", "other", "plugin:window|minimize", false},
      {"http://127.0.0.1:8384/", "mainx", "plugin:window|minimize", false},
      {"https://127.0.0.1:8384/", "main", "plugin:window|minimize", false},
      {"http://127.0.0.2:8384/", "main", "plugin:window|minimize", false},
      {"http://127.0.0.1.evil.example:8384/", "main", "plugin:window|minimize", false},
      {"http://localhost.evil.example/", "main", "plugin:window|minimize", false},
      {"http://example.com/", "main", "plugin:window|minimize", false},
      {"data:text/html,<p>x", "main", "plugin:window|minimize", false},
      {"about:blank", "main", "plugin:window|minimize", false},
      {"kivo://localhost/index.html", "main", "plugin:window|minimize", false},
      {"kivo://localhost/index.html", "other", "plugin:window|minimize", false},
      {"not a url", "main", "plugin:window|minimize", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " " + c.label + " " + c.command);
    EXPECT_EQ(command_allowed(caps, c.label, c.url, c.command), c.allowed);
  }
}

TEST(MainWindowCapability, GrantsWhatThePageCallsAndNoOtherDesktopAccessForTheEngineOriginOnly) {
  const auto& cap = MAIN_WINDOW_CAPABILITY;
  // A plain membership test on the listed commands, with no prefix or pattern matching.
  const auto granted = [&cap](std::string_view command) {
    return std::find(cap.commands.begin(), cap.commands.end(), command) != cap.commands.end();
  };
  // What the page and the injected core call.
  for (const char* used : {"plugin:window|minimize", "plugin:window|toggle_maximize", "plugin:window|close",
                           "plugin:window|start_dragging", "plugin:window|is_maximized", "plugin:event|listen",
                           "plugin:event|unlisten", "plugin:notification|is_permission_granted",
                           "plugin:notification|request_permission", "plugin:notification|notify",
                           "plugin:autostart|enable", "plugin:autostart|disable", "plugin:autostart|is_enabled"}) {
    EXPECT_TRUE(granted(used)) << used;
  }
  // The page reaches the clipboard, the pickers, the scheme registration and updates only through
  // the bridge's commands.
  for (const char* withheld :
       {"plugin:clipboard|read_text", "plugin:clipboard|write_text", "plugin:dialog|open", "plugin:deep-link|register",
        "plugin:updater|check", "plugin:log|log", "plugin:window-state|save_window_state"}) {
    EXPECT_FALSE(granted(withheld)) << withheld;
  }
  // Only the main window is named, local is false, and remote_urls lists the engine origin both
  // with a path wildcard and bare.
  EXPECT_EQ(cap.windows, std::vector<std::string>{"main"});
  EXPECT_FALSE(cap.local);
  EXPECT_EQ(cap.remote_urls, (std::vector<std::string>{"http://127.0.0.1:8384/*", "http://127.0.0.1:8384"}));
}

// Calls from pages go through the grant before any service runs.
TEST(MainWindowCapability, IsEnforcedOnEveryPageCall) {
  kivo::platform::Builder b;
  // The opener and autostart services must be registered for their commands to exist; autostart is
  // given --minimized as its launch arguments.
  b.add_opener().add_autostart({{"--minimized"}});
  auto app = kivo::testing::FakeApp::from(std::move(b), kivo::manifest::build_app_context({}));
  kivo::platform::WindowConfig w;
  w.label = "main";
  w.url = "http://127.0.0.1:8384/";
  // Window commands act on this window, so it must exist before the calls below.
  ASSERT_TRUE(app->create_window(w));

  auto r = app->invoke("main", "http://127.0.0.1:8384/", "plugin:window|minimize", {{"label", "main"}});
  EXPECT_TRUE(r.answered && r.ok);
  EXPECT_TRUE(app->window("main")->minimized());

  // A window command that the capability does not list is answered with an error, and the window
  // stays unmaximized.
  r = app->invoke("main", "http://127.0.0.1:8384/", "plugin:window|internal_toggle_maximize");
  EXPECT_TRUE(r.answered && !r.ok);
  EXPECT_FALSE(app->window("main")->maximized());

  // Autostart is granted only for the engine origin, so a call from a foreign page fails and the
  // fake autostart stays disabled.
  r = app->invoke("main", "https://example.com/", "plugin:autostart|enable");
  EXPECT_TRUE(r.answered && !r.ok);
  EXPECT_FALSE(app->fake_autostart()->enabled);

  for (const char* url : {"https://example.com/", "mailto:someone@example.com", "http://127.0.0.1:8384/"}) {
    // open_url itself is granted, but the opener refuses each of these URLs, the engine's own page
    // included, and names the URL in its error; nothing reaches the fake opener.
    r = app->invoke("main", "http://127.0.0.1:8384/", "plugin:opener|open_url", {{"url", url}, {"with", nullptr}});
    EXPECT_FALSE(r.ok) << url;
    EXPECT_EQ(r.value.get<std::string>(), std::string("Not allowed to open url ") + url);
  }
  EXPECT_TRUE(app->fake_opener()->opened().empty());
}

}  // namespace
