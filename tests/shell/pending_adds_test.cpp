#include "shell/pending_adds.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_platform.h"
#include "support/test_env.h"

namespace kivo::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class PendingAddArgs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("kivo-pending-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

  fs::path dir_;
};

TEST_F(PendingAddArgs, TurnsUsableArgumentsIntoRecordsInOrder) {
  const std::string upper = write("A.TORRENT", std::string("d4:info\0\xff", 9));
  const std::string lower = write("b.torrent", "abc");
  fs::create_directories(dir_ / "folder.torrent");

  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::vector<json> expected;
  };
  const json upper_record = {{"dataBase64", "ZDQ6aW5mbwD/"}, {"kind", "file"}, {"name", "A.TORRENT"}};
  const std::vector<Case> cases = {
      {"program path is skipped, even a link", {"magnet:?xt=urn:btih:self"}, {}},
      {"magnet and upper-case extension",
       {"/usr/bin/kivo", "magnet:?xt=urn:btih:abc", upper},
       {{{"kind", "url"}, {"url", "magnet:?xt=urn:btih:abc"}}, upper_record}},
      {"upper-case MAGNET: is a file name, and no file", {"kivo", "MAGNET:?xt=urn:btih:abc&dn=a.torrent"}, {}},
      {"http:/x is too short", {"kivo", "http:/x", "https:/"}, {}},
      {"http:// alone is a link", {"kivo", "http://"}, {{{"kind", "url"}, {"url", "http://"}}}},
      {"https link", {"kivo", "https://host/a.torrent"}, {{{"kind", "url"}, {"url", "https://host/a.torrent"}}}},
      {"unreadable files are skipped, the rest kept",
       {"kivo", (dir_ / "missing.torrent").string(), (dir_ / "folder.torrent").string(), lower},
       {{{"dataBase64", "YWJj"}, {"kind", "file"}, {"name", "b.torrent"}}}},
      {"options and other files are skipped", {"kivo", "--minimized", write("notes.txt", "x"), ".torrent"}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json(pending_adds_from_arguments(c.args)), json(c.expected)) << c.label;
  }
}

// Only regular files are read, and only up to the limit: a FIFO would block the main thread, a link
// to /dev/zero would read forever.
TEST_F(PendingAddArgs, OnlyRegularFilesOfBoundedSizeAreRead) {
  const fs::path fifo = dir_ / "pipe.torrent";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir_ / "zero.torrent");
  fs::create_symlink(write("real.bin", "abc"), dir_ / "link.torrent");
  {
    std::ofstream big(dir_ / "big.torrent", std::ios::binary);
    big.seekp(static_cast<std::streamoff>(arguments::PENDING_ADD_FILE_LIMIT));
    big.put('x');
  }
  const std::string limit = write("limit.torrent", "");
  fs::resize_file(limit, arguments::PENDING_ADD_FILE_LIMIT);
  auto records = std::async(std::launch::async, [&] {
    return pending_adds_from_arguments({"kivo", fifo.string(), (dir_ / "zero.torrent").string(),
                                        (dir_ / "big.torrent").string(), (dir_ / "link.torrent").string(),
                                        "/dev/null.torrent"});
  });
  ASSERT_EQ(records.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "a read blocked";
  EXPECT_EQ(json(records.get()), json({{{"dataBase64", "YWJj"}, {"kind", "file"}, {"name", "link.torrent"}}}));
  const auto at_limit = pending_add_for_argument(limit);
  ASSERT_TRUE(at_limit);
  EXPECT_EQ((*at_limit)["name"], "limit.torrent");
}

TEST_F(PendingAddArgs, FileNameThatIsNotUtf8IsReplaced) {
  const std::string path = write("caf\xe9.torrent", "x");
  auto record = pending_add_for_argument(path);
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["name"], "caf\xef\xbf\xbd.torrent");
}

// A second start's relative path names a file in its own folder; only ".torrent" paths are paths.
TEST(AddArguments, ARelativeTorrentPathIsTakenInTheSecondStartsFolder) {
  struct Case {
    const char* arg;
    const char* cwd;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"same name.torrent", "/home/b", "/home/b/same name.torrent"},
      {"sub/A.TORRENT", "/home/b/", "/home/b/sub/A.TORRENT"},
      {"../up.torrent", "/home/b", "/home/b/../up.torrent"},
      {"/abs/x.torrent", "/home/b", "/abs/x.torrent"},
      {"x.torrent", "", "x.torrent"},         // a start without a folder
      {"x.torrent", "rel/dir", "x.torrent"},  // no absolute folder to take it in
      {"magnet:?xt=urn:btih:abc&dn=a.torrent", "/home/b", "magnet:?xt=urn:btih:abc&dn=a.torrent"},
      {"https://host/a.torrent", "/home/b", "https://host/a.torrent"},
      {"--minimized", "/home/b", "--minimized"},
      {"notes.txt", "/home/b", "notes.txt"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(arguments::argument_in_folder(c.arg, c.cwd), c.expected) << c.arg << " in " << c.cwd;
}

TEST_F(PendingAddArgs, SkippedArgumentsAreThoseThatGiveNoRecord) {
  const std::string readable = write("here.torrent", "abc");
  fs::create_directories(dir_ / "folder.torrent");
  const std::string missing = (dir_ / "missing.torrent").string();
  const std::string folder = (dir_ / "folder.torrent").string();
  const std::vector<std::string> args = {"/usr/bin/kivo", "magnet:?xt=a", readable,      missing,
                                         folder,          "MAGNET:?xt=b", "--minimized", "notes.txt"};
  EXPECT_EQ(arguments::skipped_arguments(args),
            (std::vector<std::string>{missing, folder, "MAGNET:?xt=b", "--minimized", "notes.txt"}));
  // Exactly the arguments that give no record.
  EXPECT_EQ(pending_adds_from_arguments(args).size(), args.size() - 1 - arguments::skipped_arguments(args).size());
  // Nothing added: every argument is named, so the second start's note lists them all.
  EXPECT_EQ(arguments::skipped_arguments({"kivo", "--minimized", "notes.txt"}),
            (std::vector<std::string>{"--minimized", "notes.txt"}));
  EXPECT_TRUE(arguments::skipped_arguments({"kivo"}).empty());
  EXPECT_TRUE(arguments::skipped_arguments({"kivo", "--minimized"}).empty())
      << "the system's own start asks for nothing";
}

const json kLinkA = {{"kind", "url"}, {"url", "magnet:?xt=a"}};
const json kLinkB = {{"kind", "url"}, {"url", "magnet:?xt=b"}};

TEST(PendingAddsPushScript, AppendsToThePageArray) {
  EXPECT_EQ(pending_adds_push_scripts({json{{"kind", "url"}, {"url", "magnet:?a=\"</script>"}}}),
            std::vector<std::string>{"(window.__KIVO_ADDS__=window.__KIVO_ADDS__||[]).push.apply(window.__KIVO_ADDS__,"
                                     "[{\"kind\":\"url\",\"url\":\"magnet:?a=\\\"</script>\"}]);"});
}

// Runs the scripts one after the other in a page-like global of node (each in its own try, as the web
// view evaluates them), after `prelude`; answers __KIVO_ADDS__ as JSON with every record's parts
// joined into "joined" and their number in "parts".
std::string run_in_page(const std::vector<std::string>& scripts, const std::string& prelude = "") {
  test::TempDir tmp;
  const fs::path file = tmp.path() / "scripts.json";
  std::ofstream(file, std::ios::binary) << json(scripts).dump();
  const std::string program =
      "globalThis.window = globalThis;" + prelude +
      "for (const s of JSON.parse(require('fs').readFileSync(process.argv[2], 'utf8'))) { try { (0, eval)(s); } catch "
      "{} }"
      "console.log(JSON.stringify((window.__KIVO_ADDS__ || []).map((r) => { const o = { ...r };"
      " if (Array.isArray(r.dataBase64Parts)) { o.dataBase64Parts = undefined; o.joined = r.dataBase64Parts.join('');"
      " o.parts = r.dataBase64Parts.length; } return o; })));";
  const fs::path js = tmp.path() / "run.js";
  std::ofstream(js) << program;
  std::string out;
  if (FILE* p = popen(("node " + js.string() + " " + file.string() + " 2>&1").c_str(), "r")) {
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// A file larger than one part reaches the page in parts, whole and in its place among the others; a
// page that missed a part (it was reloaded while they came) gets the other records but not that file.
TEST(PendingAddsPushScript, ALargeFileTravelsInPartsAndArrivesWhole) {
  if (std::system("node --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no node";
  std::string data;
  for (std::size_t i = 0; data.size() < 2 * PUSH_PART_BYTES + 1000; ++i)
    data += "QUJD" + std::to_string(i % 10) + "ab=";
  data.resize(2 * PUSH_PART_BYTES + 1000);
  const json large = {{"dataBase64", data}, {"kind", "file"}, {"name", "big \"one\".torrent"}};
  const json small = {{"dataBase64", "YWJj"}, {"kind", "file"}, {"name", "b.torrent"}};
  const auto scripts = pending_adds_push_scripts({kLinkA, large, small});
  ASSERT_EQ(scripts.size(), 4u) << "three parts and the push";
  for (const auto& s : scripts) EXPECT_LE(s.size(), PUSH_PART_BYTES + 1000);

  const json whole = json::parse(run_in_page(scripts));
  ASSERT_EQ(whole.size(), 3u) << whole.dump().substr(0, 500);
  EXPECT_EQ(whole[0], kLinkA);
  EXPECT_EQ(whole[1]["name"], "big \"one\".torrent");
  EXPECT_EQ(whole[1]["parts"], 3);
  EXPECT_TRUE(whole[1]["joined"] == data) << "the parts join to the file's text";
  EXPECT_FALSE(whole[1].contains("dataBase64"));
  EXPECT_EQ(whole[2], small);

  // Parts left over from an earlier batch do not count: the first part starts afresh.
  EXPECT_EQ(json::parse(run_in_page(scripts, "window.__KIVO_ADD_PARTS__ = ['junk'];"))[1]["joined"], data);
  // The page was reloaded after the first part: the file is left out, the others arrive.
  const json missed = json::parse(run_in_page({scripts.begin() + 1, scripts.end()}));
  EXPECT_EQ(missed, json::array({kLinkA, small}));
  // ...and parts the page got without their push are no records.
  EXPECT_EQ(json::parse(run_in_page({scripts.begin(), scripts.end() - 1})), json::array());
}

class PendingAddsFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Builder b;
    b.manage(state_).add_single_instance(handle_second_instance);
    app_ = testing::FakeApp::from(std::move(b));
  }

  std::shared_ptr<testing::FakeWindow> open_main() {
    auto w = app_->create_window({.label = "main", .url = "http://127.0.0.1:8384/", .visible = false});
    EXPECT_TRUE(w.ok());
    auto main = app_->window("main");
    main->clear_records();
    return main;
  }

  // The queued records, as they were made: without their ids.
  std::vector<json> items() { return without_ids(queued()); }
  // ...and with them.
  std::vector<json> queued() {
    std::lock_guard lock(state_->mutex);
    return state_->queue.items;
  }
  std::vector<json> sent() {
    std::lock_guard lock(state_->mutex);
    return state_->queue.sent;
  }
  static std::vector<json> without_ids(std::vector<json> records) {
    for (auto& r : records) r.erase("id");
    return records;
  }

  void set_ready() {
    std::lock_guard lock(state_->mutex);
    state_->queue.ui_ready = true;
  }

  void set_items(std::vector<json> records) {
    std::lock_guard lock(state_->mutex);
    state_->queue.items.clear();
    append_pending_adds(*state_, std::move(records));
  }

  std::shared_ptr<PendingAdds> state_ = std::make_shared<PendingAdds>();
  std::unique_ptr<testing::FakeApp> app_;
};

TEST_F(PendingAddsFlow, KeepsRecordsUntilThePageIsReadyThenPushesThemOnce) {
  queue_pending_adds(*app_, {"kivo", "magnet:?xt=a", "--minimized"});
  flush_pending_adds(*app_);  // no window yet
  auto main = open_main();
  flush_pending_adds(*app_);  // page not loaded yet
  EXPECT_TRUE(main->evals().empty());
  EXPECT_EQ(items(), std::vector<json>{kLinkA});

  queue_pending_adds(*app_, {"kivo", "magnet:?xt=b"});
  set_ready();
  const auto records = queued();
  flush_pending_adds(*app_);
  EXPECT_EQ(main->evals(), pending_adds_push_scripts(records));
  EXPECT_EQ(without_ids(records), (std::vector<json>{kLinkA, kLinkB}));
  EXPECT_TRUE(items().empty());
  flush_pending_adds(*app_);  // nothing left to push
  EXPECT_EQ(main->evals().size(), 1u);
}

TEST_F(PendingAddsFlow, PutsRecordsBackInOrderWhenThePageIsGone) {
  auto main = open_main();
  set_ready();
  queue_pending_adds(*app_, {"kivo", "magnet:?xt=a", "magnet:?xt=b"});
  main->set_gone(true);
  flush_pending_adds(*app_);
  EXPECT_EQ(items(), (std::vector<json>{kLinkA, kLinkB}));
  main->set_gone(false);
  const auto records = queued();
  flush_pending_adds(*app_);
  EXPECT_EQ(main->evals(), pending_adds_push_scripts(records));
  EXPECT_TRUE(items().empty());
}

TEST_F(PendingAddsFlow, PutsRecordsBackFirstWhenTheScriptNeverRuns) {
  auto main = open_main();
  set_ready();
  main->scripts_lost = true;  // the page's process is ending
  queue_pending_adds(*app_, {"kivo", "magnet:?xt=a"});
  flush_pending_adds(*app_);
  EXPECT_TRUE(items().empty()) << "handed to the page";
  queue_pending_adds(*app_, {"kivo", "magnet:?xt=b"});
  app_->drain();
  EXPECT_EQ(items(), (std::vector<json>{kLinkA, kLinkB}));
  main->scripts_lost = false;
  const auto records = queued();
  flush_pending_adds(*app_);
  app_->drain();
  EXPECT_TRUE(items().empty());
  EXPECT_EQ(main->evals().back(), pending_adds_push_scripts(records).back());
}

// The page was loaded again between the parts of a large file and their push: the file comes back to
// the queue for the next page, the rest stays pushed.
TEST_F(PendingAddsFlow, ALargeFileWhosePartsMissedThePageIsQueuedAgain) {
  auto main = open_main();
  set_ready();
  const json large = {
      {"dataBase64", std::string(PUSH_PART_BYTES + 10, 'Q')}, {"kind", "file"}, {"name", "big.torrent"}};
  set_items({kLinkA, large});
  main->script_value = [](const std::string&) { return "false"; };
  flush_pending_adds(*app_);
  app_->drain();
  EXPECT_EQ(main->evals().size(), 3u) << "two parts and the push";
  EXPECT_EQ(items(), std::vector<json>{large});
}

const json kLarge = {{"dataBase64", std::string(PUSH_PART_BYTES + 10, 'Q')}, {"kind", "file"}, {"name", "big.torrent"}};

// A large file goes to the page one part per turn of the loop: a second start that comes between its
// parts is answered between them, and its link goes to the page beside the file, not after it.
TEST_F(PendingAddsFlow, PartsGoOnePerTurnAndASecondStartBetweenThemIsAnsweredAndPushedBetweenThem) {
  auto main = open_main();
  set_ready();
  set_items({kLarge});
  const auto large = queued();
  flush_pending_adds(*app_);
  EXPECT_EQ(main->evals().size(), 1u) << "the first part only";
  EXPECT_EQ(app_->second_start({"/usr/bin/kivo", "magnet:?xt=a"}, "/"), platform::HandoverRefusal::None);
  EXPECT_EQ(main->evals().size(), 1u);
  app_->drain();
  EXPECT_EQ(app_->handover_answers(),
            std::vector<std::optional<platform::HandoverRefusal>>{platform::HandoverRefusal::None});
  const auto pushed = sent();
  ASSERT_EQ(pushed.size(), 2u);
  EXPECT_EQ(without_ids({pushed[0]}), std::vector<json>{kLinkA});
  // The link's push comes before the file's records; the file's scripts go in their order around it.
  auto evals = main->evals();
  const auto link = std::find(evals.begin(), evals.end(), pending_adds_push_scripts({pushed[0]}).back());
  ASSERT_NE(link, evals.end());
  EXPECT_LT(link - evals.begin(), std::ssize(evals) - 1);
  evals.erase(link);
  EXPECT_EQ(evals, pending_adds_push_scripts(large));
  EXPECT_TRUE(items().empty());
}

// Each part waits until the page has run the one before, so that no more than one waits in the window
// ahead of its other scripts; a page that never runs it holds the file back, still the shell's.
TEST_F(PendingAddsFlow, ThePartsOfALargeFileGoOneAtATimeEachOnceThePageHasRunTheLast) {
  auto main = open_main();
  set_ready();
  set_items({kLarge});
  main->scripts_hang = true;
  flush_pending_adds(*app_);
  app_->drain();
  app_->drain();
  EXPECT_EQ(main->evals().size(), 1u);
  std::lock_guard lock(state_->mutex);
  EXPECT_EQ(without_ids(state_->queue.pushing), std::vector<json>{kLarge});
}

// Once Kivo is closing the page may have given back its records already: a push under way stops, and
// its records stay queued (and kept in the store for the next start).
TEST_F(PendingAddsFlow, APushUnderWayWhenKivoBeginsToCloseLeavesItsRecordsQueued) {
  auto main = open_main();
  set_ready();
  set_items({kLarge, kLinkA});
  flush_pending_adds(*app_);
  app_->refuse_handovers(platform::HandoverRefusal::Closing);
  app_->drain();
  EXPECT_EQ(main->evals().size(), 1u);
  EXPECT_EQ(items(), (std::vector<json>{kLarge, kLinkA}));
}

// The page went away between the parts: the records go back to the front of the queue, and the next
// page gets the file from its first part, with what came meanwhile after it.
TEST_F(PendingAddsFlow, APageThatGoesBetweenThePartsLeavesTheRecordsQueuedForTheNext) {
  auto main = open_main();
  set_ready();
  set_items({kLinkA, kLarge});
  flush_pending_adds(*app_);
  mark_page_gone(*app_);
  queue_pending_adds(*app_, {"kivo", "magnet:?xt=b"});
  app_->drain();
  EXPECT_EQ(main->evals().size(), 1u);
  EXPECT_EQ(items(), (std::vector<json>{kLinkA, kLarge, kLinkB}));

  set_ready();
  const auto records = queued();
  flush_pending_adds(*app_);
  app_->drain();
  const auto evals = main->evals();
  ASSERT_FALSE(evals.empty());
  EXPECT_EQ(std::vector<std::string>(evals.begin() + 1, evals.end()), pending_adds_push_scripts(records));
  EXPECT_TRUE(items().empty());
}

// The second start's arguments are read at the next turn of the loop (here, with nowhere to keep them),
// and it is answered then; pushing them into the page and showing the window follow.
TEST_F(PendingAddsFlow, SecondStartPushesTheLinkAndBringsTheHiddenWindowToTheFront) {
  auto main = open_main();
  set_ready();
  (void)main->minimize();
  main->clear_records();
  app_->second_start({"/usr/bin/kivo", "magnet:?xt=a"}, "/elsewhere");
  EXPECT_EQ(app_->handover_answers(), std::vector<std::optional<platform::HandoverRefusal>>{std::nullopt});
  EXPECT_TRUE(items().empty());
  EXPECT_TRUE(main->evals().empty());
  EXPECT_TRUE(main->calls().empty());
  app_->drain();
  EXPECT_EQ(app_->handover_answers(),
            std::vector<std::optional<platform::HandoverRefusal>>{platform::HandoverRefusal::None});
  EXPECT_TRUE(items().empty());
  EXPECT_EQ(main->evals(), pending_adds_push_scripts(sent()));
  EXPECT_EQ(without_ids(sent()), std::vector<json>{kLinkA});
  EXPECT_EQ(main->calls(), (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  EXPECT_TRUE(main->visible());
  EXPECT_FALSE(main->minimized());
}

// The same name in the running Kivo's folder and in the second start's: the second start's file is added.
TEST_F(PendingAddsFlow, ASecondStartsRelativePathIsReadInItsOwnFolder) {
  const fs::path root = fs::temp_directory_path() / ("kivo-pending-cwd-" + std::to_string(::getpid()));
  fs::create_directories(root / "a");
  fs::create_directories(root / "b");
  std::ofstream(root / "a" / "same name.torrent", std::ios::binary) << "from a";
  std::ofstream(root / "b" / "same name.torrent", std::ios::binary) << "from b";
  std::error_code ec;
  const fs::path before = fs::current_path();
  fs::current_path(root / "a");
  auto main = open_main();
  set_ready();
  app_->second_start({"/usr/bin/kivo", "same name.torrent"}, (root / "b").string());
  app_->drain();
  fs::current_path(before);
  fs::remove_all(root, ec);
  EXPECT_EQ(without_ids(sent()),
            (std::vector<json>{{{"dataBase64", "ZnJvbSBi"}, {"kind", "file"}, {"name", "same name.torrent"}}}));
}

// What the page was handed stays the shell's until the page acknowledges it: a page that goes first
// leaves it to the next page, ahead of what came meanwhile, and an acknowledgement that comes late
// still keeps it from being handed over again.
TEST_F(PendingAddsFlow, RecordsStayUntilThePageAcknowledgesThemAndGoToTheNextPageUntilThen) {
  auto main = open_main();
  set_ready();
  queue_pending_adds(*app_, {"kivo", "magnet:?xt=a", "magnet:?xt=b"});
  flush_pending_adds(*app_);
  app_->drain();
  const auto handed = sent();
  ASSERT_EQ(without_ids(handed), (std::vector<json>{kLinkA, kLinkB}));
  const std::string a = pending_add_id(handed[0]);
  const std::string b = pending_add_id(handed[1]);
  EXPECT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_TRUE(items().empty());

  acknowledge_pending_adds(*app_, *state_, acknowledged_ids("1700000000000:" + a));
  EXPECT_EQ(sent(), std::vector<json>{handed[1]});
  // The page's process ends: the next page is handed what this one did not acknowledge, with its id.
  mark_page_gone(*app_);
  queue_pending_adds(*app_, {"kivo", "magnet:?xt=c"});
  EXPECT_EQ(queued().front(), handed[1]);
  set_ready();
  main->clear_records();
  const auto again = queued();
  flush_pending_adds(*app_);
  EXPECT_EQ(main->evals(), pending_adds_push_scripts(again));

  // A late acknowledgement of a record queued again: never handed over again.
  mark_page_gone(*app_);
  acknowledge_pending_adds(*app_, *state_, {b});
  const json link_c = {{"kind", "url"}, {"url", "magnet:?xt=c"}};
  EXPECT_EQ(items(), std::vector<json>{link_c});
}

TEST(PendingAddsAcknowledgement, TakesTheIdsAfterTheClock) {
  EXPECT_EQ(acknowledged_ids("1700:ab12-1,ab12-2"), (std::vector<std::string>{"ab12-1", "ab12-2"}));
  // Anything that is no id of the shell's is passed over.
  EXPECT_EQ(acknowledged_ids("1700:,x\"y,%41,ok-3,"), std::vector<std::string>{"ok-3"});
  EXPECT_EQ(acknowledged_ids("1700:" + std::string(65, 'a')), std::vector<std::string>{});
  EXPECT_EQ(acknowledged_ids("ab12-1"), std::vector<std::string>{});
  EXPECT_EQ(acknowledged_ids(""), std::vector<std::string>{});
}

TEST(PendingAddsUnmanaged, RecordsAreDroppedWithoutTheState) {
  auto bare = testing::FakeApp::from(platform::Builder{});
  ASSERT_TRUE(bare->create_window({.label = "main", .url = "http://127.0.0.1:8384/"}).ok());
  queue_pending_adds(*bare, {"kivo", "magnet:?xt=a"});
  flush_pending_adds(*bare);
  EXPECT_TRUE(bare->window("main")->evals().empty());
}

}  // namespace
}  // namespace kivo::shell
