#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "engine/app_config.h"
#include "main_page_fixture.h"
#include "shell/builtin_pages.h"

namespace kivo::shell {
namespace {

using Strings = std::vector<std::string>;

// The page's encoding of a path, for the characters these tests use.
std::string encode(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '/') out += "%2F";
    else if (c == ' ') out += "%20";
    else out += c;
  }
  return out;
}

class MainNavigation : public MainPageTest {
 protected:
  // The page sends a command: every command is cancelled.
  void send(const std::string& url) { EXPECT_FALSE(main_->navigate_page(url)) << url; }
};

TEST_F(MainNavigation, ReadClipRepliesWithTheTextQuoted) {
  load_engine_page();
  app_->fake_clipboard()->text = "say \"hi\"\\\nnext line";
  send("kivo-readclip:1700000000000");
  app_->fake_clipboard()->text.reset();  // no text: the empty text is still sent
  send("kivo-readclip:1700000000001");
  EXPECT_EQ(main_->evals(), (Strings{R"(window.__kivoClip&&window.__kivoClip("say \"hi\"\\\nnext line");)",
                                     R"(window.__kivoClip&&window.__kivoClip("");)"}));
}

TEST_F(MainNavigation, CloseToTrayFollowsTheTextAfterTheLastColon) {
  load_engine_page();
  send("kivo-setclosetotray:1700000000000:0");
  EXPECT_FALSE(close_to_tray());
  send("kivo-setclosetotray:1700000000000:1");
  EXPECT_TRUE(close_to_tray());
  send("kivo-setclosetotray:1700000000000:true");
  EXPECT_FALSE(close_to_tray());
}

TEST_F(MainNavigation, StartMinimizedIsWrittenToTheDataRoot) {
  load_engine_page();
  const auto written = [&] { return engine::read_app_config(data_root()).value("startMinimized", nlohmann::json()); };
  send("kivo-setstartmin:1");
  EXPECT_EQ(written(), true);
  send("kivo-setstartmin:0");
  EXPECT_EQ(written(), false);
  send("kivo-setstartmin:1");
  send("kivo-setstartmin:");
  EXPECT_EQ(written(), false);
}

TEST_F(MainNavigation, OpenAndRevealUseTheNearestExistingPath) {
  load_engine_page();
  const auto dir = tmp_ / "downloads";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "a b.txt") << "x";
  send("kivo-open:1:" + encode((dir / "a b.txt").string()));
  send("kivo-open:1:" + (dir / "gone.txt").string());
  send("kivo-open:1:kivo-no-such-top%2Fx");  // no existing ancestor
  send("kivo-open:1:%zz");                   // does not decode
  send("kivo-reveal:1:" + (dir / "a b.txt").string());
  send("kivo-reveal:1:" + (dir / "gone" / "deeper.txt").string());
  EXPECT_EQ(app_->fake_opener()->opened(), (Strings{(dir / "a b.txt").string(), dir.string(), dir.string()}));
  EXPECT_EQ(app_->fake_opener()->revealed(), (Strings{(dir / "a b.txt").string()}));
}

// Each open that decodes answers once: an empty error when it opened, else why not.
TEST_F(MainNavigation, OpenAnswersWithTheOpenersFailure) {
  load_engine_page();
  const auto file = tmp_ / "film.mkv";
  std::ofstream(file) << "x";
  send("kivo-open:1:" + encode(file.string()));
  app_->fake_opener()->fail = true;
  send("kivo-open:1:" + encode(file.string()));
  send("kivo-open:1:kivo-no-such-top%2F%22x%22");
  send("kivo-open:1:%zz");
  const std::string f = file.string();
  EXPECT_EQ(
      main_->evals(),
      (Strings{
          "window.__kivoOpened&&window.__kivoOpened({\"error\":\"\",\"path\":\"" + f + "\"});",
          "window.__kivoOpened&&window.__kivoOpened({\"error\":\"no application to open " + f + "\",\"path\":\"" + f +
              "\"});",
          R"(window.__kivoOpened&&window.__kivoOpened({"error":"no such file or folder: kivo-no-such-top/\"x\"","path":"kivo-no-such-top/\"x\""});)"}));
}

TEST_F(MainNavigation, HideQuitAndSetDefault) {
  load_engine_page();
  ASSERT_TRUE(main_->show().ok());
  send("kivo-hide:1");
  EXPECT_FALSE(main_->visible());
  send("kivo-setdefault:1");
  EXPECT_EQ(app_->fake_deep_link()->registered, (Strings{"magnet"}));
  EXPECT_EQ(app_->fake_associations()->registered.size(), 1u);
  // A failure is not reported to the page.
  app_->fake_associations()->fail = "denied";
  send("kivo-setdefault:1");
  EXPECT_EQ(app_->fake_deep_link()->registered, (Strings{"magnet", "magnet"}));
  EXPECT_TRUE(main_->evals().empty());
  EXPECT_FALSE(app_->exit_code());
  send("kivo-quit:1");
  EXPECT_EQ(app_->exit_code(), 0);
}

TEST_F(MainNavigation, DataDirChangeRestartsWithoutTheAddArguments) {
  app_->set_args({"kivo", "--minimized", "magnet:?xt=urn:btih:0123", "/dl/A.TORRENT", "--automation",
                  "https://example.com/x.torrent"});
  load_engine_page();
  const auto target = tmp_ / "new-data";
  send("kivo-setdatadir:%20" + target.string() + "%20");
  EXPECT_EQ(engine::read_app_config(data_root()).value("dataDir", ""), target.string());
  ASSERT_EQ(app_->restarts(), 1);
  EXPECT_EQ(app_->restart_args(), (Strings{"--minimized", "--automation"}));
  // A payload that does not decode names no folder: nothing changes.
  send("kivo-setdatadir:%zz");
  EXPECT_EQ(engine::read_app_config(data_root()).value("dataDir", ""), target.string());
  EXPECT_EQ(app_->restarts(), 1);
}

// Every known word has its service (each with its own tests); a word the shell does not know does nothing.
TEST_F(MainNavigation, UnknownCommandWordsAreCancelledWithoutEffect) {
  load_engine_page();
  for (const char* url : {"kivo-frobnicate:1", "kivo-PICKFOLDER:1", "kivo-pickfolderx:1", "kivo-:1"}) {
    send(url);
  }
  // Anything they had started would have answered by now.
  app_->fake_dialogs()->wait_idle();
  app_->wait_async();
  EXPECT_TRUE(main_->evals().empty());
  EXPECT_TRUE(main_->calls().empty());
  EXPECT_TRUE(app_->fake_opener()->opened().empty());
  EXPECT_FALSE(app_->exit_code());
}

// Only the engine's own page may use the desktop services; any other page the window shows (a
// loopback page of another port, the built-in pages) is ignored.
TEST_F(MainNavigation, CommandsFromPagesOutsideTheEngineHaveNoEffect) {
  for (const std::string page : {std::string("http://127.0.0.1:9000/"), std::string("http://localhost:8384/")}) {
    main_->finish_load(page);
    app_->fake_clipboard()->text = "secret";
    send("kivo-readclip:1");
    send("kivo-setclosetotray:1:0");
    send("kivo-setstartmin:1");
    send("kivo-open:1:%2F");
    send("kivo-hide:1");
    send("kivo-quit:1");
  }
  main_->finish_load(std::string(SPLASH_PAGE));
  send("kivo-quit:1");
  EXPECT_TRUE(main_->evals().empty());
  EXPECT_TRUE(close_to_tray());
  EXPECT_FALSE(std::filesystem::exists(data_root() / "kivo-config.json"));
  EXPECT_TRUE(app_->fake_opener()->opened().empty());
  EXPECT_FALSE(app_->exit_code());
}

// The window stays on the engine's pages: every other web page, local ones too, opens in the browser.
TEST_F(MainNavigation, PagesOutsideTheEngineOpenInTheBrowser) {
  load_engine_page();
  const Strings elsewhere = {"https://example.com/help", "http://127.0.0.1.example.com/", "https://127.0.0.1:8384/",
                             "http://localhost:3000/", "http://127.0.0.1:9000/x"};
  for (const auto& url : elsewhere) EXPECT_FALSE(main_->navigate_page(url)) << url;
  EXPECT_FALSE(main_->navigate_page("file:///etc/hostname"));
  EXPECT_TRUE(main_->navigate_page(std::string(ENGINE) + "/index.html"));
  EXPECT_EQ(app_->fake_opener()->opened(), elsewhere);
}

// A link with a target, or window.open, asks for a new window: it never runs a command, even while
// the engine's page is shown; web pages open in the browser.
TEST_F(MainNavigation, NewWindowRequestsNeverRunCommands) {
  load_engine_page();
  app_->fake_clipboard()->text = "secret";
  for (const char* url : {"kivo-setstartmin:1", "kivo-readclip:1", "kivo-quit:1", "kivo-open:1:%2F"}) {
    main_->request_new_window(url);
  }
  EXPECT_FALSE(std::filesystem::exists(data_root() / "kivo-config.json"));
  EXPECT_TRUE(main_->evals().empty());
  EXPECT_FALSE(app_->exit_code());
  main_->request_new_window(std::string(ENGINE) + "/other");
  main_->request_new_window("data:text/html,x");
  main_->request_new_window("https://example.com/");
  EXPECT_EQ(app_->fake_opener()->opened(), Strings{"https://example.com/"});
  EXPECT_EQ(main_->url(), std::string(ENGINE) + "/");
}

// With an external server Kivo started no engine: its pages get no commands.
TEST_F(MainNavigation, AnExternalServerGetsNoCommands) {
  ctx_.trusted_origin.clear();
  load_engine_page();
  EXPECT_FALSE(on_main_navigation(ctx_, "kivo-setstartmin:1"));
  EXPECT_FALSE(on_main_navigation(ctx_, "kivo-quit:1"));
  EXPECT_FALSE(std::filesystem::exists(data_root() / "kivo-config.json"));
  EXPECT_FALSE(app_->exit_code());
}

TEST_F(MainNavigation, BuiltInPagesLoadOnlyBeforeTheFirstEnginePage) {
  EXPECT_TRUE(main_->navigate_page(std::string(ENGINE_FAILURE_PAGE)));
  load_engine_page();
  EXPECT_FALSE(main_->navigate_page(std::string(ENGINE_FAILURE_PAGE)));
  // The web view reads the media type in any case and with blanks around it.
  EXPECT_FALSE(main_->navigate_page("data:Text/HTML,<script>x</script>"));
  EXPECT_FALSE(main_->navigate_page("data: text/html ;base64,PHA+"));
  EXPECT_TRUE(main_->navigate_page("data:image/png;base64,AAAA"));
}

}  // namespace
}  // namespace kivo::shell
