#include "shell/allow_list.h"

#include <gtest/gtest.h>

#include <string>

namespace kivo::shell {
namespace {

constexpr std::string_view BASE = "http://127.0.0.1:8384";

TEST(EngineOrigin, SchemeHostAndPortMustMatch) {
  struct Case {
    std::string url;
    std::string base;
    bool same;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8384/", std::string(BASE), true},
      {"http://127.0.0.1:8384/index.html?x=1#top", std::string(BASE), true},
      {"HTTP://127.0.0.1:8384/", std::string(BASE), true},
      {"http://127.0.0.1:8385/", std::string(BASE), false},
      {"http://localhost:8384/", std::string(BASE), false},
      {"https://127.0.0.1:8384/", std::string(BASE), false},
      {"http://127.0.0.1/", std::string(BASE), false},
      {"http://127.0.0.1.evil.example:8384/", std::string(BASE), false},
      {"not a url", std::string(BASE), false},
      {"data:text/html,x", std::string(BASE), false},
      // A missing port is the scheme's default.
      {"http://nas.local:80/", "http://nas.local", true},
      {"https://nas.local/", "https://nas.local:443/webui", true},
      {"http://NAS.local:8080/", "http://nas.local:8080", true},
      // What the system parser would read differently from the web view is no engine page.
      {std::string("http://127.0.0.1:8384\0@example.com/", 35), std::string(BASE), false},
      {std::string("http://127.0.0.1:8384\0/x", 24), std::string(BASE), false},
      {"http://example.com\\@127.0.0.1:8384/", std::string(BASE), false},
      {"http:\\\\127.0.0.1:8384\\x", std::string(BASE), true},
      {"http://127.0.0.1:8384/?q=\\", std::string(BASE), true},
      {"http://127.0.0.1:8384/\t", std::string(BASE), false},
      // A base that does not parse matches nothing.
      {"http://127.0.0.1:8384/", "", false},
      {"http://127.0.0.1:8384/", "127.0.0.1:8384x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_engine_origin(c.url, c.base), c.same) << c.url << " vs " << c.base;
}

TEST(AllowList, FirstMatchingRuleDecides) {
  using V = NavigationVerdict;
  struct Case {
    std::string url;
    bool ui_loaded_once;
    V verdict;
  };
  const Case cases[] = {
      {"data:text/html;charset=utf-8,<p>x</p>", false, V::Allow},
      {"data:text/html;charset=utf-8,<p>x</p>", true, V::Cancel},
      {"data:image/png;base64,AAAA", true, V::Allow},
      {"data:Text/Html,<p>x</p>", true, V::Cancel},
      {"DATA:text/html;base64,PHA+", true, V::Cancel},
      {"data: text/html ;charset=utf-8,x", true, V::Cancel},
      {"data:text/htmlx,<p>x</p>", true, V::Cancel},
      {"data:Text/HTML5;base64,PHA+", true, V::Cancel},
      {"data:text/htmlr/../ivo%2F,x", true, V::Cancel},
      {"data:text/html/./x,<p>x</p>", true, V::Cancel},
      {"data:text/plain,<p>x</p>", true, V::Allow},
      {"http://127.0.0.1:8384/", true, V::Allow},
      {"HTTP://127.0.0.1:8384/x", true, V::Allow},
      // The window stays on the engine's pages; other local ones are web pages like any.
      {"http://127.0.0.1:9000/other", true, V::OpenInBrowser},
      {"http://localhost:3000/", true, V::OpenInBrowser},
      {"http://LOCALHOST/", true, V::OpenInBrowser},
      {"http://localhost:8384/", true, V::OpenInBrowser},
      {"https://127.0.0.1:8384/", true, V::OpenInBrowser},
      {"https://localhost/", true, V::OpenInBrowser},
      {"http://127.0.0.1.example.com/", true, V::OpenInBrowser},
      {"http://localhost.example.com:8384/", true, V::OpenInBrowser},
      {"https://example.com/help", true, V::OpenInBrowser},
      {"about:blank", true, V::Allow},
      {"blob:http://127.0.0.1:8384/0d1c", true, V::Allow},
      {"kivo-asset://localhost/index.html", true, V::Allow},
      {"file:///etc/passwd", true, V::Cancel},
      {"javascript:alert(1)", true, V::Cancel},
      {"kivo-unknown:123", true, V::Cancel},
      {"not a url", true, V::Cancel},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judge_navigation(c.url, BASE, c.ui_loaded_once, "kivo-asset"), c.verdict) << c.url;
  }
}

TEST(AllowList, NewWindowsOpenOnlyWebPagesInTheBrowser) {
  using V = NavigationVerdict;
  const std::pair<const char*, V> cases[] = {
      {"https://example.com/", V::OpenInBrowser},
      {"http://127.0.0.1:9000/", V::OpenInBrowser},
      {"http://127.0.0.1:8384/other", V::Cancel},
      {"kivo-setstartmin:1", V::Cancel},
      {"data:text/html,x", V::Cancel},
      {"about:blank", V::Cancel},
      {"javascript:alert(1)", V::Cancel},
  };
  for (const auto& [url, verdict] : cases) EXPECT_EQ(judge_new_window(url, BASE), verdict) << url;
}

TEST(CommandSender, OnlyThePagesOfTheEngineKivoStarted) {
  EXPECT_TRUE(command_sender_trusted("http://127.0.0.1:8384/#/torrents", BASE));
  EXPECT_TRUE(command_sender_trusted("HTTP://127.0.0.1:8384", BASE));
  EXPECT_FALSE(command_sender_trusted("http://127.0.0.1:9000/", BASE));
  EXPECT_FALSE(command_sender_trusted("http://localhost:8384/", BASE));
  EXPECT_FALSE(command_sender_trusted("data:text/html,x", BASE));
  EXPECT_FALSE(command_sender_trusted("", BASE));
  // No engine started (an external server): no page at all.
  EXPECT_FALSE(command_sender_trusted("http://127.0.0.1:8384/", ""));
}

}  // namespace
}  // namespace kivo::shell
