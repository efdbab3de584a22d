/*
 * Tests that each pick command from the engine page opens its matching fake dialog with a set
 * title and filters, and that the choice comes back as a guarded window callback script. A cancel
 * or an empty path replies with an empty string or an empty array. Answers are queued on the
 * shared fake dialogs before the commands are sent, and are used in that order.
 */
#include "shell/pickers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_page_fixture.h"

namespace kivo::shell {
namespace {

using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

class Pickers : public MainPageTest {
 protected:
  void send(const std::string& url) {
    EXPECT_FALSE(main_->navigate_page(url)) << url;
    // Waiting until the dialogs are idle makes sure the reply is recorded before the test reads
    // requests or evals.
    app_->fake_dialogs()->wait_idle();
  }
};

TEST_F(Pickers, EachCommandOpensItsDialogAndRepliesWithTheChoice) {
  load_engine_page();
  auto* dialogs = app_->fake_dialogs();
  // The quote and backslash in this path check that the reply script escapes them.
  dialogs->answer_next(fs::path("/data/Films \"new\"\\2024"));
  // Byte 0xff is not valid UTF-8, so the expected reply carries U+FFFD in its place.
  dialogs->answer_next(fs::path("/data/caf\xff.txt"));
  // The plugin reply keeps the dialog's order and the extension case, with no sorting or
  // filtering.
  dialogs->answer_next_many(std::vector<fs::path>{"/p/b.py", "/p/a.py", "/p/c.PY"});
  send("kivo-pickfolder:1700000000000");
  send("kivo-pickfile:1700000000001");
  send("kivo-pickplugin:1700000000002");

  const auto requests = dialogs->requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].first, "folder");
  EXPECT_EQ(requests[0].second.title, "\xed\x8f\xb4\xeb\x8d\x94 \xec\x84\xa0\xed\x83\x9d");
  EXPECT_TRUE(requests[0].second.filters.empty());
  EXPECT_EQ(requests[1].first, "file");
  EXPECT_EQ(requests[1].second.title, "\xed\x8c\x8c\xec\x9d\xbc \xec\x84\xa0\xed\x83\x9d");
  EXPECT_TRUE(requests[1].second.filters.empty());
  EXPECT_EQ(requests[2].first, "files");
  EXPECT_EQ(requests[2].second.title,
            "\xea\xb2\x80\xec\x83\x89 \xed\x94\x8c\xeb\x9f\xac\xea\xb7\xb8\xec\x9d\xb8(.py) \xec\x84\xa0\xed\x83\x9d "
            "\xe2\x80\x94 "
            "\xec\x97\xac\xeb\x9f\xac \xea\xb0\x9c \xec\x84\xa0\xed\x83\x9d \xea\xb0\x80\xeb\x8a\xa5");
  ASSERT_EQ(requests[2].second.filters.size(), 1u);
  EXPECT_EQ(requests[2].second.filters[0].name, "qBittorrent search plugin");
  EXPECT_EQ(requests[2].second.filters[0].extensions, Strings{"py"});

  EXPECT_EQ(main_->evals(),
            (Strings{R"(window.__kivoFolderPicked&&window.__kivoFolderPicked("/data/Films \"new\"\\2024");)",
                     "window.__kivoFilePicked&&window.__kivoFilePicked(\"/data/caf\xef\xbf\xbd.txt\");",
                     R"(window.__kivoPluginPicked&&window.__kivoPluginPicked(["/p/b.py","/p/a.py","/p/c.PY"]);)"}));
}

TEST_F(Pickers, ACancelRepliesWithTheEmptyValue) {
  load_engine_page();
  auto* dialogs = app_->fake_dialogs();
  dialogs->answer_next(std::nullopt);
  dialogs->answer_next(fs::path());  // no path: the same as a cancel
  // A cancelled multi-pick replies with an empty array rather than an empty string.
  dialogs->answer_next_many(std::nullopt);
  send("kivo-pickfolder:1");
  send("kivo-pickfile:2");
  send("kivo-pickplugin:3");
  EXPECT_EQ(main_->evals(), (Strings{R"(window.__kivoFolderPicked&&window.__kivoFolderPicked("");)",
                                     R"(window.__kivoFilePicked&&window.__kivoFilePicked("");)",
                                     R"(window.__kivoPluginPicked&&window.__kivoPluginPicked([]);)"}));
}

TEST_F(Pickers, AnAnswerWithoutWindowMainIsDropped) {
  load_engine_page();
  // Once the main window is destroyed, the reports below produce no script at all.
  main_->destroy();
  report_picked_folder(*app_, fs::path("/x"));
  report_picked_plugins(*app_, std::vector<fs::path>{"/x.py"});
  EXPECT_TRUE(main_->evals().empty());
}

}  // namespace
}  // namespace kivo::shell
