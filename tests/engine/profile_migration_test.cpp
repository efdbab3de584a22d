/*
 * Tests migrate_engine_profile, which copies the "engine-profile" folder from one data folder into
 * another, and its helpers same_path_text and copy_dir_recursive. Before each test the fixture
 * builds a small profile under tmp/root, and each test then migrates into tmp/moved and checks the
 * copy, the untouched source and the captured log. A leftover "engine-profile.migrating" beside
 * the target is replaced, and no call leaves one behind, whether the copy worked or not. Links
 * come over as links, while fifos and sockets are left out.
 */
#include "engine/profile_migration.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "support/test_env.h"

namespace kivo::engine {
namespace {

namespace fs = std::filesystem;

class ProfileMigration : public test::EngineHostTest {
 protected:
  fs::path root() const { return tmp / "root"; }
  fs::path moved() const { return tmp / "moved"; }
  fs::path src() const { return root() / "engine-profile"; }
  fs::path dst() const { return moved() / "engine-profile"; }

  // The profile gets nested files in three places plus an empty cache folder, so the tests can see
  // that both files and empty folders are copied; moved() exists but holds no profile yet.
  void SetUp() override {
    EngineHostTest::SetUp();
    test::write_text(src() / "Kivo" / "config" / "Kivo.ini", "[Preferences]\n");
    test::write_text(src() / "qBittorrent" / "config" / "qBittorrent.conf", "[Meta]\n");
    test::write_text(src() / "qBittorrent" / "data" / "BT_backup" / "abc.torrent", "d4:infod...ee");
    fs::create_directories(src() / "qBittorrent" / "cache");
    fs::create_directories(moved());
  }
};

TEST_F(ProfileMigration, CopiesTheWholeProfileAndLeavesTheSourceAlone) {
  // A relative link from Kivo/config up two levels into qBittorrent/config; it resolves inside the
  // copy only if its text is copied unchanged rather than made absolute.
  fs::create_symlink("../../qBittorrent/config/qBittorrent.conf", src() / "Kivo" / "config" / "Kivo.conf");
  test::LogCapture logs;
  migrate_engine_profile(root(), moved());
  EXPECT_TRUE(logs.records.empty());
  EXPECT_EQ(test::read_text(dst() / "qBittorrent" / "data" / "BT_backup" / "abc.torrent"), "d4:infod...ee");
  EXPECT_TRUE(fs::is_directory(dst() / "qBittorrent" / "cache"));
  // The link to the engine's file stays a link, into the copy.
  EXPECT_EQ(fs::read_symlink(dst() / "Kivo" / "config" / "Kivo.conf"), "../../qBittorrent/config/qBittorrent.conf");
  // Reading through the copied link reaches the copy's own qBittorrent.conf.
  EXPECT_EQ(test::read_text(dst() / "Kivo" / "config" / "Kivo.conf"), "[Meta]\n");
  EXPECT_FALSE(fs::exists(moved() / "engine-profile.migrating"));
  EXPECT_TRUE(fs::is_symlink(src() / "Kivo" / "config" / "Kivo.conf"));
  EXPECT_EQ(test::read_text(src() / "qBittorrent" / "config" / "qBittorrent.conf"), "[Meta]\n");
}

TEST_F(ProfileMigration, LeftoverOfAnInterruptedAttemptIsReplaced) {
  test::write_text(moved() / "engine-profile.migrating" / "stale.txt", "half");
  migrate_engine_profile(root(), moved());
  EXPECT_FALSE(fs::exists(dst() / "stale.txt"));
  EXPECT_TRUE(fs::exists(dst() / "Kivo" / "config" / "Kivo.ini"));
  EXPECT_FALSE(fs::exists(moved() / "engine-profile.migrating"));
}

TEST_F(ProfileMigration, NothingHappensWhenTheTargetExistsOrTheSourceIsNoFolder) {
  // A plain file at the target counts as an existing profile, so migration leaves it as it is.
  test::write_text(dst(), "a file");
  migrate_engine_profile(root(), moved());
  EXPECT_EQ(test::read_text(dst()), "a file");

  fs::remove_all(src());
  // The source is now a file, not a folder, so migrating into a fresh folder must not even create
  // that folder.
  test::write_text(src(), "a file");
  const fs::path other = tmp / "other";
  migrate_engine_profile(root(), other);
  EXPECT_FALSE(fs::exists(other));
}

TEST_F(ProfileMigration, LinksToFoldersAndDanglingLinksAreCopiedAsLinks) {
  fs::create_directory_symlink("../qBittorrent/cache", src() / "Kivo" / "cache");
  // A dangling absolute link; the copy must not follow it, because following it would fail.
  fs::create_symlink("/nowhere/at/all", src() / "Kivo" / "gone");
  test::LogCapture logs;
  EXPECT_TRUE(migrate_engine_profile(root(), moved()));
  EXPECT_TRUE(logs.records.empty());
  EXPECT_EQ(fs::read_symlink(dst() / "Kivo" / "cache"), "../qBittorrent/cache");
  EXPECT_EQ(fs::read_symlink(dst() / "Kivo" / "gone"), "/nowhere/at/all");
}

// A copy cut short (here by a full disk) leaves nothing in the data folder, so the next start copies
// again instead of starting the engine on an empty profile.
TEST_F(ProfileMigration, AFailedCopyLeavesNoProfileAndIsTriedAgain) {
  test::write_text(src() / "qBittorrent" / "data" / "BT_backup" / "big.fastresume", std::string(64 * 1024, 'x'));
  // With a 4096-byte file size limit, writing the 64 KiB file fails; _exit ends that process with
  // 0 on success or 3 on failure.
  test::with_file_size_limit(4096, [&] { _exit(migrate_engine_profile(root(), moved()) ? 0 : 3); });
  EXPECT_FALSE(fs::exists(dst()));
  EXPECT_FALSE(fs::exists(moved() / "engine-profile.migrating"));

  test::LogCapture logs;
  // Without the limit, the second call copies all 64 * 1024 = 65536 bytes.
  EXPECT_TRUE(migrate_engine_profile(root(), moved()));
  EXPECT_TRUE(logs.records.empty());
  EXPECT_EQ(fs::file_size(dst() / "qBittorrent" / "data" / "BT_backup" / "big.fastresume"), 64u * 1024);
}

TEST_F(ProfileMigration, FifosAndDevicesAreLeftOut) {
  ASSERT_EQ(mkfifo((src() / "fifo").c_str(), 0600), 0);
  // A link to a device is kept as a link; only the fifo itself is left out.
  fs::create_symlink("/dev/null", src() / "null-link");
  test::LogCapture logs;
  EXPECT_TRUE(migrate_engine_profile(root(), moved()));
  EXPECT_TRUE(logs.records.empty());
  // symlink_status also catches a link named "fifo", which exists() would follow.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dst() / "fifo")));
  EXPECT_EQ(fs::read_symlink(dst() / "null-link"), "/dev/null");
}

// The engine leaves its local socket in the profile when it is killed, as it is at a restart.
TEST_F(ProfileMigration, SocketsAreLeftOut) {
  const fs::path socket_path = src() / "qBittorrent" / "config" / "ipc-socket";
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL, so the check uses strict less-than.
  ASSERT_LT(socket_path.string().size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, socket_path.c_str());
  // bind creates the socket file in the profile, and closing the descriptor leaves that file
  // behind.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);

  test::LogCapture logs;
  migrate_engine_profile(root(), moved());
  EXPECT_TRUE(logs.records.empty()) << logs.records[0];
  EXPECT_TRUE(fs::exists(dst() / "qBittorrent" / "data" / "BT_backup" / "abc.torrent"));
  EXPECT_FALSE(fs::exists(dst() / "qBittorrent" / "config" / "ipc-socket"));
}

TEST_F(ProfileMigration, SameFolderSpeltDifferentlyIsNoMove) {
  // With a trailing slash or two, the target names root itself, so no staging folder may appear
  // there.
  migrate_engine_profile(root(), root().string() + "/");
  migrate_engine_profile(root(), root().string() + "//");
  EXPECT_FALSE(fs::exists(root() / "engine-profile.migrating"));

  const struct {
    std::string a, b;
    bool same;
  } cases[] = {
      {"/data/kivo", "/data/kivo/", true},
      {"/data/kivo", "\\data\\kivo\\", true},
      {"C:\\Users\\a\\kivo", "C:/Users/a/kivo/", true},
      {"/data//kivo", "/data/kivo", true},
      {"/data/kivo", "/data/Kivo", false},
      {"/data/kivo", "/data/./kivo", false},
      {"/data/kivo", "data/kivo", false},
  };
  // Slashes of either kind and repeated or trailing separators compare equal, while letter case,
  // "." segments and relative against absolute paths do not.
  for (const auto& c : cases) EXPECT_EQ(same_path_text(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST_F(ProfileMigration, CopyReportsAMissingSource) {
  // copy_dir_recursive reports a missing source through ok() returning false.
  EXPECT_FALSE(copy_dir_recursive(tmp / "absent", tmp / "target").ok());
}

}  // namespace
}  // namespace kivo::engine
