#include "shell/add_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/pending_adds.h"
#include "support/fake_platform.h"

namespace kivo::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const json kFile = {{"dataBase64", "ZDQ6aW5mb2U="}, {"kind", "file"}, {"name", "a.torrent"}};
const json kLink = {{"kind", "url"}, {"url", "magnet:?xt=a"}};
const json kLinkB = {{"kind", "url"}, {"url", "magnet:?xt=b"}};

class AddStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kivo-store-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
             std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    fs::permissions(root_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A run of Kivo keeping its adds in root_, with its engine page up.
  std::unique_ptr<testing::FakeApp> start() {
    state_ = pending_adds_kept_in(root_);
    platform::Builder b;
    // What the store holds when each second start gets its answer.
    b.manage(state_).add_single_instance([this](platform::App& app, const std::vector<std::string>& args,
                                                const std::string& cwd, platform::HandoverReply reply) {
      handle_second_instance(app, args, cwd, [this, reply](platform::HandoverRefusal answer) {
        {
          std::lock_guard lock(answered_mutex_);
          stored_at_answer_.push_back(stored().size());
        }
        reply(answer);
      });
    });
    auto app = testing::FakeApp::from(std::move(b));
    EXPECT_TRUE(app->create_window({.label = "main", .url = "http://127.0.0.1:8384/", .visible = false}).ok());
    return app;
  }
  // Runs what the store and the main thread have to do until both are idle.
  static void settle(testing::FakeApp& app) {
    for (int i = 0; i < 4; ++i) {
      app.wait_async();
      app.drain();
    }
  }
  // A start: the records earlier runs kept join the queue.
  std::unique_ptr<testing::FakeApp> restart() {
    auto app = start();
    queue_kept_pending_adds(*app);
    settle(*app);
    return app;
  }
  std::vector<json> queued(bool ids = false) {
    std::lock_guard lock(state_->mutex);
    auto records = state_->queue.items;
    if (!ids)
      for (auto& r : records) r.erase("id");
    return records;
  }
  fs::path folder() const { return root_ / std::string(ADD_STORE_FOLDER); }
  std::vector<std::string> stored() const {
    std::vector<std::string> names;
    if (!fs::exists(folder())) return names;
    for (const auto& e : fs::directory_iterator(folder())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path kept_file() const { return root_ / std::string(KEPT_ADDS_FILE); }

  fs::path root_;
  std::shared_ptr<PendingAdds> state_;
  std::mutex answered_mutex_;
  std::vector<std::size_t> stored_at_answer_;
};

// The answer comes only once the records are on the disk: Kivo killed right after it (nothing of its
// memory survives, the main thread never queued them) leaves them to the next start, which queues
// them ahead of its own, even when the file the second start named is gone.
TEST_F(AddStoreTest, ASecondStartIsAnsweredOnlyOnceItsRecordsAreOnTheDiskAndTheNextStartQueuesThem) {
  const fs::path torrent = root_ / "handed.torrent";
  std::ofstream(torrent, std::ios::binary) << "d4:infoe";
  {
    auto crashed = start();
    ASSERT_EQ(crashed->second_start({"kivo", torrent.string(), "magnet:?xt=a", "notes.txt"}, "/"),
              platform::HandoverRefusal::None);
    crashed->wait_async();
    EXPECT_EQ(crashed->handover_answers(),
              std::vector<std::optional<platform::HandoverRefusal>>{platform::HandoverRefusal::None});
    EXPECT_EQ(stored_at_answer_, std::vector<std::size_t>{2}) << "both written before the answer";
    // Killed: no exit sequence runs.
  }
  fs::remove(torrent);
  auto next = start();
  queue_pending_adds(*next, {"kivo", "magnet:?xt=b"});
  queue_kept_pending_adds(*next);
  settle(*next);
  const json file = {{"dataBase64", "ZDQ6aW5mb2U="}, {"kind", "file"}, {"name", "handed.torrent"}};
  EXPECT_EQ(queued(), (std::vector<json>{file, kLink, kLinkB}));
  EXPECT_EQ(stored().size(), 3u) << "the command line's own record is kept too";
}

// A record goes from the store the moment the page acknowledges it, not at the exit; so does one that
// left the shell otherwise (taken by command).
TEST_F(AddStoreTest, AnAcknowledgedRecordIsGoneFromTheStoreAtOnce) {
  auto app = start();
  queue_pending_adds(*app, {"kivo", "magnet:?xt=a", "magnet:?xt=b"});
  settle(*app);
  const auto records = queued(true);
  ASSERT_EQ(records.size(), 2u);
  ASSERT_EQ(stored(),
            (std::vector<std::string>{pending_add_id(records[0]) + ".json", pending_add_id(records[1]) + ".json"}));
  acknowledge_pending_adds(*app, *state_, {pending_add_id(records[0])});
  app->wait_async();
  EXPECT_EQ(stored(), std::vector<std::string>{pending_add_id(records[1]) + ".json"});
  forget_pending_adds(*app, *state_, {records[1]});
  app->wait_async();
  EXPECT_TRUE(stored().empty());
  auto next = restart();
  EXPECT_TRUE(queued().empty());
}

// 500 hand-overs at once: each is answered, none is lost, the order is kept, and they come back in
// that order at the next start.
TEST_F(AddStoreTest, ABurstOfHandOversIsKeptWholeAndInOrder) {
  auto app = start();
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < 500; ++i)
    ASSERT_EQ(app->second_start({"kivo", "magnet:?xt=" + std::to_string(i)}, "/"), platform::HandoverRefusal::None);
  settle(*app);
  const auto took = std::chrono::steady_clock::now() - began;
  const auto answers = app->handover_answers();
  EXPECT_EQ(std::count(answers.begin(), answers.end(), std::optional(platform::HandoverRefusal::None)), 500);
  for (std::size_t i = 0; i < stored_at_answer_.size(); ++i)
    ASSERT_GE(stored_at_answer_[i], i + 1) << "answer " << i << " before its record was written";
  EXPECT_EQ(stored().size(), 500u);
  std::cout << "500 hand-overs kept and answered in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
  auto next = restart();
  const auto back = queued();
  ASSERT_EQ(back.size(), 500u);
  for (int i = 0; i < 500; ++i) EXPECT_EQ(back[i]["url"], "magnet:?xt=" + std::to_string(i)) << i;
}

// A crash mid-write leaves a temporary file, never a record; a record that is no record (cut short by
// something else, or not the shell's) goes with a warning, and the rest are queued.
TEST_F(AddStoreTest, TornAndMalformedFilesAreNoRecords) {
  {
    auto first = start();
    queue_pending_adds(*first, {"kivo", "magnet:?xt=a"});
    settle(*first);
  }
  std::ofstream(folder() / ".0000-cut.json.123", std::ios::binary) << R"({"kind":"url","url":"magnet:?xt=torn)";
  std::ofstream(folder() / "0000000000000001-0000000001.json", std::ios::binary) << R"({"kind":"url","url":"magn)";
  std::ofstream(folder() / "0000000000000001-0000000002.json", std::ios::binary) << R"({"kind":"exe","url":"x"})";
  std::ofstream(folder() / "notes.txt", std::ios::binary) << R"({"kind":"url","url":"magnet:?xt=n"})";
  auto next = restart();
  EXPECT_EQ(queued(), std::vector<json>{kLink});
  EXPECT_EQ(stored().size(), 1u) << "only the record is left";
}

// Only the user's own regular file with one name, that no other account may write, is taken; a link is
// never followed, and a second name of a file elsewhere (a hard link) is refused.
TEST_F(AddStoreTest, AFileOthersCouldHaveWrittenALinkOrAHardLinkQueuesNothing) {
  const fs::path elsewhere = root_.string() + "-elsewhere.json";
  const struct {
    const char* what;
    void (*make)(const fs::path& record, const fs::path& elsewhere);
  } cases[] = {
      {"writable by a group",
       [](const fs::path& f, const fs::path&) { fs::permissions(f, fs::perms::group_write, fs::perm_options::add); }},
      {"writable by every account",
       [](const fs::path& f, const fs::path&) { fs::permissions(f, fs::perms::others_write, fs::perm_options::add); }},
      {"another account's", [](const fs::path& f, const fs::path&) { ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0); }},
      {"a link to a file of the user's",
       [](const fs::path& f, const fs::path& e) {
         fs::rename(f, e);
         fs::create_symlink(e, f);
       }},
      {"a hard link to a file elsewhere",
       [](const fs::path& f, const fs::path& e) {
         fs::rename(f, e);
         fs::create_hard_link(e, f);
       }},
  };
  for (const auto& c : cases) {
    if (std::string_view(c.what) == "another account's" && ::geteuid() != 0) continue;
    {
      auto first = start();
      queue_pending_adds(*first, {"kivo", "magnet:?xt=a"});
      settle(*first);
    }
    ASSERT_EQ(stored().size(), 1u) << c.what;
    c.make(folder() / stored()[0], elsewhere);
    auto next = restart();
    EXPECT_TRUE(queued().empty()) << c.what;
    EXPECT_TRUE(stored().empty()) << c.what;
    if (fs::exists(fs::symlink_status(elsewhere))) {
      EXPECT_TRUE(fs::is_regular_file(elsewhere)) << c.what << ": what the link led to stays";
      fs::remove(elsewhere);
    }
  }
}

// The file in which older runs kept their adds at exit is read once: its records move into the store,
// ahead of the rest, and the file goes; one of another account or a link adds nothing.
TEST_F(AddStoreTest, AnOlderRunsKeptAddsFileMovesIntoTheStoreOnce) {
  std::ofstream(kept_file()) << json({kFile, json{{"kind", "exe"}}, kLink}).dump();
  fs::permissions(kept_file(), fs::perms::owner_read | fs::perms::owner_write);
  {
    auto first = restart();
    EXPECT_EQ(queued(), (std::vector<json>{kFile, kLink}));
    EXPECT_FALSE(fs::exists(kept_file()));
    EXPECT_EQ(stored().size(), 2u);
  }
  auto next = restart();
  EXPECT_EQ(queued(), (std::vector<json>{kFile, kLink})) << "still there: the page never acknowledged them";

  fs::remove_all(folder());
  const fs::path elsewhere = root_.string() + "-kept.json";
  std::ofstream(elsewhere) << json({kLink}).dump();
  fs::create_symlink(elsewhere, kept_file());
  auto linked = restart();
  EXPECT_TRUE(queued().empty());
  EXPECT_FALSE(fs::exists(fs::symlink_status(kept_file())));
  fs::remove(elsewhere);
}

// A data root that other accounts can write holds no store: records live in the run alone, and the
// second start is still answered.
TEST_F(AddStoreTest, ARootOthersCanWriteKeepsNothing) {
  fs::permissions(root_, fs::perms::all);
  auto app = start();
  ASSERT_EQ(app->second_start({"kivo", "magnet:?xt=a"}, "/"), platform::HandoverRefusal::None);
  settle(*app);
  EXPECT_EQ(app->handover_answers(),
            std::vector<std::optional<platform::HandoverRefusal>>{platform::HandoverRefusal::None});
  EXPECT_EQ(queued(), std::vector<json>{kLink});
  EXPECT_FALSE(fs::exists(folder()));
}

}  // namespace
}  // namespace kivo::shell
