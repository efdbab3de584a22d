#include "shell/kept_adds.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/pending_adds.h"
#include "support/fake_platform.h"

namespace kivo::shell {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class KeptAdds : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("kivo-kept-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
             std::to_string(::getpid()));
    fs::remove_all(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A run of Kivo: its PendingAdds holding `items`.
  std::unique_ptr<testing::FakeApp> run_with(std::vector<json> items = {}) {
    auto state = std::make_shared<PendingAdds>();
    append_pending_adds(*state, std::move(items));
    platform::Builder b;
    b.manage(state);
    return testing::FakeApp::from(std::move(b));
  }
  // The queued records, without their ids.
  static std::vector<json> items_of(testing::FakeApp& app) {
    auto records = with_ids_of(app);
    for (auto& r : records) r.erase("id");
    return records;
  }
  static std::vector<json> with_ids_of(testing::FakeApp& app) {
    auto state = app.try_state<PendingAdds>();
    std::lock_guard lock(state->mutex);
    return state->items;
  }
  // Queues what the last run kept, as a start does, once it has been read.
  void queue_kept(testing::FakeApp& app) {
    queue_kept_pending_adds(app, root_);
    app.wait_async();
    app.drain();
  }
  fs::path file() const { return root_ / std::string(KEPT_ADDS_FILE); }

  fs::path root_;
};

const json kFile = {{"dataBase64", "ZDQ6aW5mb2U="}, {"kind", "file"}, {"name", "a.torrent"}};
const json kLink = {{"kind", "url"}, {"url", "magnet:?xt=a"}};

TEST_F(KeptAdds, RecordsLeftAtTheEndAreQueuedFirstAtTheNextStart) {
  auto first = run_with({kFile, kLink});
  keep_pending_adds(*first, root_);
  struct stat st{};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the user's alone";

  // Read while the start goes on: what it queued meanwhile comes after.
  auto next = run_with({kLink});
  queue_kept(*next);
  EXPECT_EQ(items_of(*next), (std::vector<json>{kFile, kLink, kLink}));
}

// The file stays until the page has acknowledged every record: a start that ends before (a crash)
// leaves them to the next, with the same ids, and once the last is acknowledged the file goes.
TEST_F(KeptAdds, TheFileGoesOnlyOnceThePageHasAcknowledgedEveryRecord) {
  auto first = run_with({kFile, kLink});
  keep_pending_adds(*first, root_);
  auto crashed = run_with();
  queue_kept(*crashed);
  const auto ids = with_ids_of(*crashed);
  EXPECT_TRUE(fs::exists(file())) << "in no page yet";

  auto next = run_with();
  queue_kept(*next);
  EXPECT_EQ(with_ids_of(*next), ids) << "the same records, the same ids";
  EXPECT_EQ(items_of(*next), (std::vector<json>{kFile, kLink}));
  ASSERT_TRUE(next->create_window({.label = "main", .url = "http://127.0.0.1:8384/"}).ok());
  auto state = next->try_state<PendingAdds>();
  {
    std::lock_guard lock(state->mutex);
    state->ui_ready = true;
  }
  flush_pending_adds(*next);
  next->drain();
  EXPECT_TRUE(fs::exists(file())) << "in the page, not acknowledged yet";
  acknowledge_pending_adds(*state, {pending_add_id(ids[0])});
  EXPECT_TRUE(fs::exists(file())) << "one left";
  acknowledge_pending_adds(*state, {pending_add_id(ids[1])});
  EXPECT_FALSE(fs::exists(file()));
}

// What the page was handed and has not acknowledged (its add unanswered, its dialog open) is kept with
// the rest, with its id.
TEST_F(KeptAdds, RecordsThePageHasNotAcknowledgedAreKept) {
  auto first = run_with({kLink});
  const json handed = {{"id", "ab-7"}, {"kind", "url"}, {"url", "magnet:?xt=z"}};
  {
    auto state = first->try_state<PendingAdds>();
    std::lock_guard lock(state->mutex);
    state->sent = {handed};
  }
  keep_pending_adds(*first, root_);
  auto next = run_with();
  queue_kept(*next);
  const auto kept = with_ids_of(*next);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], handed);
  EXPECT_EQ(items_of(*next)[1], kLink);
}

// Second starts that were answered but not read yet, and a large file on its way to the page, were
// never added either.
TEST_F(KeptAdds, UnreadSecondStartsAndAPushUnderWayAreKept) {
  auto first = run_with({kLink});
  {
    auto state = first->try_state<PendingAdds>();
    std::lock_guard lock(state->mutex);
    state->pushing = {kFile};
    state->unread = {"magnet:?xt=b", "--minimized"};
  }
  keep_pending_adds(*first, root_);
  auto next = run_with();
  queue_kept(*next);
  EXPECT_EQ(items_of(*next), (std::vector<json>{kFile, kLink, json{{"kind", "url"}, {"url", "magnet:?xt=b"}}}));
}

// Kivo ends before the last run's file was read: its records are kept again with those left now.
TEST_F(KeptAdds, AFileStillBeingReadWhenKivoEndsIsKeptWhole) {
  auto first = run_with({kFile});
  keep_pending_adds(*first, root_);
  auto next = run_with({kLink});
  queue_kept_pending_adds(*next, root_);
  next->wait_async();  // read, not queued yet: the loop ends first
  keep_pending_adds(*next, root_);
  next->drain();
  EXPECT_EQ(items_of(*next), std::vector<json>{kLink}) << "kept already, not queued again";
  auto last = run_with();
  queue_kept(*last);
  EXPECT_EQ(items_of(*last), (std::vector<json>{kFile, kLink}));
}

TEST_F(KeptAdds, NothingLeftKeepsNothing) {
  auto first = run_with();
  keep_pending_adds(*first, root_);
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(KeptAdds, OnlyWellFormedRecordsAreTakenAndABadFileGoes) {
  for (const auto& [what, text, expected] : std::vector<std::tuple<std::string, std::string, std::vector<json>>>{
           {"records of other forms", json({kFile, json{{"kind", "file"}, {"name", 1}}, json{{"kind", "exe"}, {"url", "x"}}, 5}).dump(),
            {kFile}},
           {"no JSON", "[{\"kind\":", {}},
           {"nested too deep", std::string(100, '[') + std::string(100, ']'), {}},
       }) {
    fs::create_directories(root_);
    std::ofstream(file()) << text;
    auto next = run_with();
    queue_kept(*next);
    EXPECT_EQ(items_of(*next), expected) << what;
    // A file with records stays until they have reached a page.
    EXPECT_EQ(fs::exists(file()), !expected.empty()) << what;
    fs::remove(file());
  }
}

// In a folder others can write, anyone could leave records to be added with no dialog: only the
// user's own file that no other account can write is taken, and a link is never followed.
TEST_F(KeptAdds, AFileOthersCouldHaveWrittenOrALinkQueuesNothing) {
  const fs::path planted = root_.string() + "-planted.json";
  const struct {
    const char* what;
    void (*make)(const fs::path& file, const fs::path& planted);
  } cases[] = {
      {"writable by a group", [](const fs::path& f, const fs::path&) { fs::permissions(f, fs::perms::group_write, fs::perm_options::add); }},
      {"writable by every account", [](const fs::path& f, const fs::path&) { fs::permissions(f, fs::perms::others_write, fs::perm_options::add); }},
      {"another account's", [](const fs::path& f, const fs::path&) { ASSERT_EQ(::chown(f.c_str(), 65534, 65534), 0); }},
      {"a link to a file of the user's",
       [](const fs::path& f, const fs::path& p) {
         fs::rename(f, p);
         fs::create_symlink(p, f);
       }},
  };
  for (const auto& c : cases) {
    if (std::string_view(c.what) == "another account's" && ::geteuid() != 0) continue;
    auto first = run_with({kLink});
    keep_pending_adds(*first, root_);
    c.make(file(), planted);
    auto next = run_with();
    queue_kept(*next);
    EXPECT_TRUE(items_of(*next).empty()) << c.what;
    EXPECT_FALSE(fs::exists(fs::symlink_status(file()))) << c.what;
    fs::remove(planted);
  }
}

}  // namespace
}  // namespace kivo::shell
